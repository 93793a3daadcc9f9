// The GPIO-lines backend through fake chips: line values per port write, BLINK, faults, the saved choice as text.
#include "core/ports/gpio_lines/backend.h"
#include "core/ports/port_chooser.h"
#include "support/fake_gpio_chip.h"
#include "support/port_recorder.h"
#include "words/port_words.h"

#include <QtTest>

#include <cerrno>

namespace
{
// Checks the GPIO-lines backend from the text of a choice down to the levels set on fake chips.
// Choices go in as device and settings text, a port chooser opens the chosen chip, and port writes
// and status reads on the bus then show up as recorded calls on that chip. What the simulated port
// records for the same register write serves as the reference for the line values. The fake chips
// live in one global that the test object resets before each run, so faults and chips must be set
// up inside a test, before the backend is chosen.
const std::string kGpio = GpioLinesFactory::Id;

// Selects the GPIO lines `settings` for 0x378, as the hardware choice does.
void chooseGpio(PortChooser &chooser, const GpioLinesSettings &settings)
{
    // The settings go through their text form rather than being handed over as an object, so each
    // test that chooses this way also depends on settingsText() being readable by the factory.
    chooser.select(Lpt1Address, {kGpio, settings.chip, settings.settingsText()});
}

// What the simulated port receives for one register write: the parallel port's data bytes.
std::vector<uint8_t> parallelPortBytes(Bus &bus, int16_t driver, bool global)
{
    // The recorder has to exist before the write, since it returns what it saw pass. Register 0x20
    // and data 0x53 are the same arguments the GPIO test writes later, which is what makes the two
    // sequences comparable.
    PortRecorder rec(bus);
    bus.WriteDriverRegister("00100000", "01010011", driver, global);
    return rec.values();
}
} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. The init and cleanup slots run around each row, so no row sees the chips or bus
// state of another.
class TestGpioLines : public QObject
{
    Q_OBJECT

    FreshBus bus; // the simulated port only, the panel's start values

private slots:
    void init()
    {
        // The bus is a member and outlives a single test, so it is renewed here; a driver count or
        // SPI selection set by one row would otherwise carry over to the next. Assigning an empty
        // value to the fake drops its chips, so a chip reference from an earlier test must not be
        // kept.
        bus.renew();
        fakeGpio() = {};
    }
    void cleanup() { bus.clear(); }

    // A choice is the chip as its device and the lines and drive as settings text; only a chip's
    // device /dev/gpiochipN and line numbers in range are taken.
    void choiceAsText_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("canonical"); // the settings as written again; empty: not a choice
        QTest::newRow("full, open-drain") << "/dev/gpiochip4"
                                          << "lines=5,6,13,19,26,21;i2c=open-drain"
                                          << "lines=5,6,13,19,26,21;i2c=open-drain";
        QTest::newRow("no settings: the Raspberry Pi lines") << "/dev/gpiochip1"
                                                             << ""
                                                             << "lines=17,27,22,23,24,25;i2c=transistor";
        QTest::newRow("the drive alone") << "/dev/gpiochip0"
                                         << "i2c=open-drain"
                                         << "lines=17,27,22,23,24,25;i2c=open-drain";
        // 65535 is the largest line number taken and 65536 in the next row the smallest refused,
        // so the two rows pin the limit from both sides.
        QTest::newRow("the highest line") << "/dev/gpiochip0"
                                          << "lines=65535,1,2,3,4,5"
                                          << "lines=65535,1,2,3,4,5;i2c=transistor";
        QTest::newRow("a line out of range") << "/dev/gpiochip0"
                                             << "lines=65536,1,2,3,4,5"
                                             << "";
        // Twenty nines do not fit in 64 bits, so this row fails a parser that lets the number wrap
        // round or ignores an overflow before it compares with the limit.
        QTest::newRow("a line far out of range") << "/dev/gpiochip0"
                                                 << "lines=99999999999999999999,1,2,3,4,5"
                                                 << "";
        QTest::newRow("a path out of /dev") << "../../../../../etc/passwd"
                                            << ""
                                            << "";
        // The bare name is refused here although the earlier text form accepts it: today's device
        // must be the full path.
        QTest::newRow("a chip's name alone") << "gpiochip0"
                                             << ""
                                             << "";
        QTest::newRow("another device") << "/dev/sda"
                                        << ""
                                        << "";
        QTest::newRow("no number") << "/dev/gpiochip"
                                   << ""
                                   << "";
        QTest::newRow("a number too long") << "/dev/gpiochip12345"
                                           << ""
                                           << "";
        // The chip travels as the device, so a chip key inside the settings is an unknown key.
        // Accepting it would let one choice name two different chips.
        QTest::newRow("a chip in the settings") << "/dev/gpiochip0"
                                                << "chip=/dev/gpiochip1"
                                                << "";
        // Exactly six numbers are needed, five outputs followed by BLINK; this row and the next
        // miss that by one on either side.
        QTest::newRow("five lines") << "/dev/gpiochip0"
                                    << "lines=1,2,3,4,5"
                                    << "";
        QTest::newRow("seven lines") << "/dev/gpiochip0"
                                     << "lines=1,2,3,4,5,6,7"
                                     << "";
        QTest::newRow("a line left empty") << "/dev/gpiochip0"
                                           << "lines=1,,3,4,5,6"
                                           << "";
        QTest::newRow("a negative line") << "/dev/gpiochip0"
                                         << "lines=1,2,3,4,5,-6"
                                         << "";
        // The usual C conversions accept a leading plus and stop quietly at a trailing letter, so
        // this row and the next demand that a line number is digits from end to end.
        QTest::newRow("a line with a sign") << "/dev/gpiochip0"
                                            << "lines=+1,2,3,4,5,6"
                                            << "";
        QTest::newRow("a line with a tail") << "/dev/gpiochip0"
                                            << "lines=1,2,3,4,5,6x"
                                            << "";
        QTest::newRow("unknown mode") << "/dev/gpiochip0"
                                      << "i2c=sideways"
                                      << "";
        QTest::newRow("unknown key") << "/dev/gpiochip0"
                                     << "colour=red"
                                     << "";
    }
    void choiceAsText()
    {
        QFETCH(QString, device);
        QFETCH(QString, settings);
        QFETCH(QString, canonical);
        // An empty optional means the text is not a choice; there is no partly filled result to
        // fall back on.
        const std::optional<GpioLinesSettings> choice =
            GpioLinesSettings::fromChoice(device.toStdString(), settings.toStdString());
        QCOMPARE(choice.has_value(), !canonical.isEmpty());
        // No fake chip has been added, so the factory judges the text alone: /dev/gpiochip4 passes
        // although nothing is there to open. The check must agree with the parser row for row, or
        // the chooser could refuse a choice that reads well, or let through one that does not.
        GpioLinesFactory factory(fakeGpioSystem());
        QCOMPARE(factory.checkChoice(device.toStdString(), settings.toStdString(), Lpt1Address).failed(),
                 canonical.isEmpty());
        // Refused rows end here, because the checks below read the value inside the optional.
        if (!choice)
            return;
        // The written form is complete even where the input was not: "i2c=open-drain" alone comes
        // back as "lines=17,27,22,23,24,25;i2c=open-drain".
        QCOMPARE(QString::fromStdString(choice->settingsText()), canonical);
        QCOMPARE(choice->chip, device.toStdString());
        QCOMPARE(GpioLinesSettings::fromChoice(choice->chip, choice->settingsText()), choice); // round trip
    }

    // Earlier versions saved the whole choice as the device's text: it is read into today's
    // device and settings.
    void earlierTextIsRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("device"); // empty: not a choice
        QTest::addColumn<QString>("settings");
        QTest::newRow("full, open-drain") << "chip=/dev/gpiochip4;lines=5,6,13,19,26,21;i2c=open-drain"
                                          << "/dev/gpiochip4"
                                          << "lines=5,6,13,19,26,21;i2c=open-drain";
        QTest::newRow("lines and mode may be left out") << "chip=/dev/gpiochip1"
                                                        << "/dev/gpiochip1"
                                                        << "lines=17,27,22,23,24,25;i2c=transistor";
        QTest::newRow("a chip's device alone") << "/dev/gpiochip2"
                                               << "/dev/gpiochip2"
                                               << "lines=17,27,22,23,24,25;i2c=transistor";
        // Only this older form takes a bare chip name, and reading it adds /dev/, so gpiochip3
        // becomes /dev/gpiochip3.
        QTest::newRow("a chip's name alone") << "gpiochip3"
                                             << "/dev/gpiochip3"
                                             << "lines=17,27,22,23,24,25;i2c=transistor";
        // Lines and drive have defaults in this form but the chip has none, so a text without a
        // chip is refused.
        QTest::newRow("no chip") << "lines=1,2,3,4,5,6"
                                 << ""
                                 << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("a chip out of /dev") << "chip=../../../../../etc/passwd;lines=1,2,3,4,5,6"
                                            << ""
                                            << "";
        QTest::newRow("five lines") << "chip=gpiochip0;lines=1,2,3,4,5"
                                    << ""
                                    << "";
        QTest::newRow("seven lines") << "chip=gpiochip0;lines=1,2,3,4,5,6,7"
                                     << ""
                                     << "";
        QTest::newRow("a line left empty") << "chip=gpiochip0;lines=1,,3,4,5,6"
                                           << ""
                                           << "";
        QTest::newRow("a negative line") << "chip=gpiochip0;lines=1,2,3,4,5,-6"
                                         << ""
                                         << "";
        QTest::newRow("a line with a tail") << "chip=gpiochip0;lines=1,2,3,4,5,6x"
                                            << ""
                                            << "";
        QTest::newRow("unknown mode") << "chip=gpiochip0;i2c=sideways"
                                      << ""
                                      << "";
        QTest::newRow("unknown key") << "chip=gpiochip0;colour=red"
                                     << ""
                                     << "";
    }
    void earlierTextIsRead()
    {
        QFETCH(QString, text);
        QFETCH(QString, device);
        QFETCH(QString, settings);
        const std::optional<GpioLinesSettings> earlier = GpioLinesSettings::fromEarlierText(text.toStdString());
        QCOMPARE(earlier.has_value(), !device.isEmpty());
        // For refused text there is nothing to convert, and the factory's conversion below is
        // tried only with text that was readable.
        if (!earlier)
            return;
        QCOMPARE(QString::fromStdString(earlier->chip), device);
        QCOMPARE(QString::fromStdString(earlier->settingsText()), settings);
        // The factory turns the earlier form into a choice of today's that means the same.
        GpioLinesFactory factory(fakeGpioSystem());
        // The old form arrives with everything in the device field and empty settings; the
        // conversion has to split it between the two.
        const PortSelection today = factory.fromEarlierForm({kGpio, text.toStdString(), {}});
        QCOMPARE(today.device, device.toStdString());
        // Reading the converted choice with today's parser and comparing the values shows that
        // chip, lines and drive all survived, whatever the exact wording of the settings text.
        QCOMPARE(GpioLinesSettings::fromChoice(today.device, today.settings), earlier);
    }

    // Each port write sets all five lines with one call, to the parallel port's data bits; in
    // open-drain mode the two I²C lines carry the opposite of their bits and nothing else changes.
    void writesSetTheLinesAsTheDataBits_data()
    {
        QTest::addColumn<bool>("spi");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("driver");
        QTest::addColumn<bool>("global");
        QTest::addColumn<bool>("openDrain");
        // Four kinds of write, each in both drive modes, give eight rows. The drive mode is put
        // into the row name because two rows of the same kind would otherwise be named alike.
        for (bool openDrain : {false, true}) {
            const char *mode = openDrain ? "open-drain" : "transistor stage";
            QTest::addRow("spi 1 chip, %s", mode) << true << 1 << 1 << false << openDrain;
            QTest::addRow("spi 16 chips global, %s", mode) << true << 16 << 1 << true << openDrain;
            QTest::addRow("i2c driver 3, %s", mode) << false << 4 << 3 << false << openDrain;
            QTest::addRow("i2c global 2, %s", mode) << false << 2 << 1 << true << openDrain;
        }
    }
    void writesSetTheLinesAsTheDataBits()
    {
        QFETCH(bool, spi);
        QFETCH(int, count);
        QFETCH(int, driver);
        QFETCH(bool, global);
        QFETCH(bool, openDrain);
        BusState &b = bus().state();
        b.SpiSelected = spi;
        // Both chip types get the same count, so the row's count holds whichever one is selected.
        b.SpiDriverCount = b.I2cDriverCount = int16_t(count);
        // The reference is recorded on the simulated port before any GPIO chip exists, so the
        // backend under test has no part in it.
        const std::vector<uint8_t> bytes = parallelPortBytes(bus(), int16_t(driver), global);
        // Without this check an empty recording would match an empty list of set calls, and the
        // comparison at the end would pass without testing anything.
        QVERIFY(!bytes.empty());

        FakeGpioChip &chip = addFakeGpioChip(1, 28, "pinctrl-bcm2835");
        TestBus ports(fakeGpioBackends());
        // Copying the whole state makes both buses build the same write; a difference in chip type
        // or driver count would change the byte sequence and not just its levels.
        ports.state() = b;
        GpioLinesSettings settings;
        settings.chip = "/dev/gpiochip1";
        settings.lines = {5, 6, 13, 19, 26, 21};
        settings.i2c =
            openDrain ? GpioLinesSettings::I2cDrive::OpenDrain : GpioLinesSettings::I2cDrive::TransistorStage;
        chooseGpio(ports.chooser(), settings);
        // A chip that could not be opened would leave the simulated port serving, so this confirms
        // that the GPIO lines are really in use before their levels are judged.
        QCOMPARE(ports.chooser().choice(Lpt1Address)->factoryId, kGpio);
        // 0x18 is bits 3 and 4, the two I²C lines. A data byte of 0x02 is therefore expected as
        // 0x1A in open-drain mode and stays 0x02 with the transistor stage.
        const uint8_t invert = openDrain ? 0x18 : 0;
        QCOMPARE(chip.outputs, (std::vector<unsigned>{5, 6, 13, 19, 26}));
        QCOMPARE(chip.input, 21);
        QCOMPARE(chip.openDrain, openDrain);
        // The levels are part of the request itself, so the lines start at rest before any write:
        // 0x02 with the transistor stage, 0x1A in open-drain mode.
        QCOMPARE(int(chip.initialLevels), 0x02 ^ invert); // chip select high, I²C released

        ports.WriteDriverRegister("00100000", "01010011", int16_t(driver), global);
        std::vector<uint8_t> expected = bytes;
        for (uint8_t &v : expected)
            v ^= invert;
        // Comparing whole sequences checks the order and number of calls too, so a skipped repeat
        // of an unchanged value or a write split into two calls fails.
        QCOMPARE(chip.sets, expected); // one set call per port write
    }

    void blinkIsReadOncePerStatusRead_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("status");
        // The two status values differ only in 0x40, the bit that carries BLINK; the other bits
        // must stay the same at either level.
        QTest::newRow("BLINK high") << 1 << 0x78;
        QTest::newRow("BLINK low") << 0 << 0x38;
    }
    void blinkIsReadOncePerStatusRead()
    {
        QFETCH(int, level);
        QFETCH(int, status);
        FakeGpioChip &chip = addFakeGpioChip(0);
        chip.blink = level;
        TestBus ports(fakeGpioBackends());
        chooseGpio(ports.chooser(), GpioLinesSettings{});
        // The read returns 16 bits, and only the low byte is the status being compared here.
        QCOMPARE(ports.DlPortReadPortUshort(Lpt1Address + 1) & 0xFF, status);
        QCOMPARE(ports.DlPortReadPortUshort(Lpt1Address + 1) & 0xFF, status);
        // Two status reads make exactly two line reads, so the level is not cached, not sampled
        // twice per read, and not sampled when the backend is chosen.
        QCOMPARE(chip.reads, 2);
        QCOMPARE(chip.input, 25);
    }

    void faultsAreToldInPlainWords_data()
    {
        QTest::addColumn<QString>("device"); // the chosen chip
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("openErrno");
        QTest::addColumn<int>("requestErrno");
        QTest::addColumn<QString>("consumer"); // line 17 held by this; "-": free
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("message");
        const QString chip = "/dev/gpiochip0", pi = "lines=17,27,22,23,24,25";
        // The test adds only chip 0, so chip 7 reads well as a choice but has nothing behind it.
        QTest::newRow("missing chip") << "/dev/gpiochip7"
                                      << "" << 0 << 0 << "-" << int(PortFailure::NoPort)
                                      << "/dev/gpiochip7: no such GPIO chip";
        QTest::newRow("no permission") << chip << pi << EACCES << 0 << "-" << int(PortFailure::PermissionDenied)
                                       << "gpio group";
        QTest::newRow("line in use") << chip << pi << 0 << 0 << "spi1 CS1" << int(PortFailure::Busy)
                                     << "GPIO17 (line 17) of gpiochip0 (for D0 SPI_CLK) is in use by \"spi1 CS1\"";
        // An empty consumer still means the line is held, just without a name, so the message has
        // to fall back on general words. That is why a free line needs its own mark, "-".
        QTest::newRow("line in use by nobody named")
            << chip << pi << 0 << 0 << "" << int(PortFailure::Busy) << "the kernel or another program";
        // The line looks free when it is inspected and only the request fails with EBUSY, as when
        // another program takes it between the two steps.
        QTest::newRow("taken while requesting")
            << chip << pi << 0 << EBUSY << "-" << int(PortFailure::Busy) << "taken by another program";
        // 60 is a well-formed line number, so only the opened chip can show that it does not
        // exist. It stands fourth in the list, which is why the message names D3.
        QTest::newRow("no such line") << chip << "lines=17,27,22,60,24,25" << 0 << 0 << "-" << int(PortFailure::Other)
                                      << "gpiochip0 has no line 60 (chosen for D3 I2C_SCL)";
        QTest::newRow("a line twice") << chip << "lines=17,27,22,23,24,17" << 0 << 0 << "-" << int(PortFailure::Other)
                                      << "chosen for both D0 SPI_CLK and BLINK";
    }
    // Why the chosen lines cannot serve, in plain words (the port layer's part, told once and the
    // simulated port taking over, is the backend contract's); the lines are not held.
    void faultsAreToldInPlainWords()
    {
        QFETCH(QString, device);
        QFETCH(QString, settings);
        QFETCH(int, openErrno);
        QFETCH(int, requestErrno);
        QFETCH(QString, consumer);
        QFETCH(int, failure);
        QFETCH(QString, message);
        FakeGpioChip &chip = addFakeGpioChip(0);
        // The faults have to be in place before the selection below, because selecting opens the
        // chip and requests the lines at once.
        chip.openErrno = openErrno;
        chip.requestErrno = requestErrno;
        if (consumer != "-")
            chip.lines[17] = {"GPIO17", true, consumer.toStdString()};
        TestBus ports(fakeGpioBackends());
        ports.chooser().select(Lpt1Address, {kGpio, device.toStdString(), settings.toStdString()});
        // The choice keeps two things after a fault: why the chosen hardware failed, and which
        // backend took over. The checks below read both from this one object.
        const PortChoice &choice = *ports.chooser().choice(Lpt1Address);
        // This covers faults found before the request as well as the request's own failure; in
        // none of the rows may the chip be left held.
        QVERIFY(!chip.held);
        QCOMPARE(int(choice.failure()), failure);
        QCOMPARE(choice.factoryId, std::string(SimulatedPort::Id));
        const QString text = QString::fromStdString(portFailureMessage(choice, ActionWords::window()));
        QVERIFY2(text.contains(message) && text.contains("simulated port"), qPrintable(text));
    }

    // The lines are held only while they serve: choosing other hardware or ending gives them back.
    void linesAreGivenBack()
    {
        FakeGpioChip &chip = addFakeGpioChip(0);
        {
            // The inner scope ends the bus while the fake chip lives on, so the chip can still be
            // asked afterwards whether its lines were released.
            TestBus ports(fakeGpioBackends());
            chooseGpio(ports.chooser(), GpioLinesSettings{});
            QVERIFY(chip.held);
            ports.chooser().select(Lpt1Address, {SimulatedPort::Id, {}});
            QVERIFY(!chip.held);
            // Choosing the lines again shows that releasing them left them usable, and it makes
            // sure they are held when the scope ends; otherwise the last check would only repeat
            // the one above.
            chooseGpio(ports.chooser(), GpioLinesSettings{});
            QVERIFY(chip.held);
        }
        QVERIFY(!chip.held);
    }

    // GPIO lines are never taken without the user choosing them; the chips are offered, and the
    // default mapping goes to the Raspberry Pi header's chip.
    void onlyWhenChosen()
    {
        // The chip that is not the header comes first, so a default that simply took the first
        // chip would be caught below.
        addFakeGpioChip(0, 8, "gpio-mockup-A");
        FakeGpioChip &header = addFakeGpioChip(1, 54, "pinctrl-rp1");
        TestBus ports(fakeGpioBackends());
        // No selection has been made, so this write makes the chooser pick a backend by itself,
        // and it must pass over the GPIO lines even though two usable chips are present.
        ports.WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(ports.chooser().choice(Lpt1Address)->factoryId, std::string(SimulatedPort::Id));
        QVERIFY(!header.held && header.sets.empty());

        // Taking the front of the list relies on the fake backends putting the GPIO factory first.
        PortBackendFactory &factory = *ports.chooser().factories().front();
        QVERIFY(!factory.servesAutomatically());
        const std::vector<PortCandidate> candidates = factory.candidates(Lpt1Address);
        // Both chips are offered, the mockup included: the list leaves the decision to the user,
        // and only the default mapping prefers the header.
        QCOMPARE(candidates.size(), size_t(2));
        QCOMPARE(candidates[1].device, std::string("/dev/gpiochip1"));
        QCOMPARE(candidates[1].label, std::string("GPIO gpiochip1 — pinctrl-rp1")); // the chip's label in the list
        QCOMPARE(candidates[1].detail, std::string("54 lines"));

        // With no device given, the factory picks the chip itself. It must take gpiochip1 over the
        // first-listed gpiochip0 and fill in the default lines, as the name checked next spells
        // out.
        ports.chooser().select(Lpt1Address, {kGpio, {}}); // the backend without a saved choice
        QCOMPARE(ports.chooser().choice(Lpt1Address)->backendName,
                 std::string("GPIO gpiochip1 (pinctrl-rp1) lines 17,27,22,23,24, BLINK 25"));
        QVERIFY(header.held);
    }
};

int runGpioLinesTests(int argc, char **argv)
{
    // The test object lives only for this run. qExec returns a value other than 0 when a test
    // fails, so the caller has to pass the result on for a failure to be noticed.
    TestGpioLines tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_gpio_lines.moc"
