// The GPIO-lines backend through fake chips: line values per port write, BLINK, faults, the saved choice as text.
#include "core/ports/gpio_lines_backend.h"
#include "core/ports/port_access.h"
#include "support/fake_gpio_chip.h"
#include "support/port_recorder.h"
#include "words/port_words.h"

#include <QtTest>

#include <cerrno>

namespace
{
// Held as a std::string because QCOMPARE needs both sides to have the same type, and factoryId is
// compared with it directly.
const std::string kGpio = GpioLinesFactory::Id;

// Selects the GPIO lines `settings` for 0x378, as the hardware choice does.
void chooseGpio(PortAccess &access, const GpioLinesSettings &settings)
{
    // The settings go in as text, so every test that uses this helper also passes through toString
    // and the reading of that text by the backend.
    access.select(Lpt1Address, {kGpio, settings.toString()});
}

// What the simulated port receives for one register write: the parallel port's data bytes.
std::vector<uint8_t> parallelPortBytes(Bus &bus, int16_t driver, bool global)
{
    // The recorder has to exist before the register write to see its bytes. The result is returned
    // by value, so it outlives the recorder.
    PortRecorder rec(bus);
    bus.WriteDriverRegister("00100000", "01010011", driver, global);
    return rec.values();
}
} // namespace

// Qt Test runs each private slot as a test and repeats it for every row of the slot with the same
// name plus _data. Most tests follow one pattern: add a fake chip, build a TestBus over
// fakeGpioBackends, select the backend for Lpt1Address, then read back what the fake chip noted.
class TestGpioLines : public QObject
{
    Q_OBJECT

    FreshBus bus; // the simulated port only, the panel's start values

private slots:
    // Runs before every test row, so chips, errors and noted calls from one row cannot reach the
    // next.
    void init()
    {
        bus.renew();
        fakeGpio() = {};
    }
    void cleanup() { bus.clear(); }

    void settingsAsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("canonical"); // empty: not a settings text
        QTest::newRow("full, open-drain") << "chip=/dev/gpiochip4;lines=5,6,13,19,26,21;i2c=open-drain"
                                          << "chip=/dev/gpiochip4;lines=5,6,13,19,26,21;i2c=open-drain";
        QTest::newRow("lines and mode may be left out") << "chip=/dev/gpiochip1"
                                                        << "chip=/dev/gpiochip1;lines=17,27,22,23,24,25;i2c=transistor";
        QTest::newRow("a chip's device alone") << "/dev/gpiochip2"
                                               << "chip=/dev/gpiochip2;lines=17,27,22,23,24,25;i2c=transistor";
        // A bare name gains the /dev/ prefix, so the canonical text holds the full device path
        // whichever way the chip was written.
        QTest::newRow("a chip's name alone") << "gpiochip3"
                                             << "chip=/dev/gpiochip3;lines=17,27,22,23,24,25;i2c=transistor";
        QTest::newRow("no chip") << "lines=1,2,3,4,5,6"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
        // Exactly six lines are accepted, five outputs and BLINK. This row and the next check one
        // too few and one too many.
        QTest::newRow("five lines") << "chip=gpiochip0;lines=1,2,3,4,5"
                                    << "";
        QTest::newRow("seven lines") << "chip=gpiochip0;lines=1,2,3,4,5,6,7"
                                     << "";
        QTest::newRow("a line left empty") << "chip=gpiochip0;lines=1,,3,4,5,6"
                                           << "";
        QTest::newRow("a negative line") << "chip=gpiochip0;lines=1,2,3,4,5,-6"
                                         << "";
        // The whole item must be a number: "6x" is refused, not read as 6.
        QTest::newRow("a line with a tail") << "chip=gpiochip0;lines=1,2,3,4,5,6x"
                                            << "";
        QTest::newRow("unknown mode") << "chip=gpiochip0;i2c=sideways"
                                      << "";
        QTest::newRow("unknown key") << "chip=gpiochip0;colour=red"
                                     << "";
    }
    void settingsAsText()
    {
        QFETCH(QString, text);
        QFETCH(QString, canonical);
        const std::optional<GpioLinesSettings> settings = GpioLinesSettings::fromString(text.toStdString());
        // An empty canonical column means the text must be refused, so acceptance is checked
        // first. Rows that expect a refusal end at the return below.
        QCOMPARE(settings.has_value(), !canonical.isEmpty());
        if (!settings)
            return;
        QCOMPARE(QString::fromStdString(settings->toString()), canonical);
        QCOMPARE(GpioLinesSettings::fromString(settings->toString()), settings); // round trip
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
        // Four bus set-ups in two drive modes give eight rows; the mode is part of the row name so
        // that a failure shows which one broke.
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
        b.SpiDriverCount = b.I2cDriverCount = int16_t(count);
        // The expected bytes come from the same register write on the simulated port, with the
        // same bus state. The test therefore holds no copy of the protocol and follows it if it
        // changes.
        const std::vector<uint8_t> bytes = parallelPortBytes(bus(), int16_t(driver), global);
        // Without this check, two empty lists would compare equal below and the test would pass
        // with nothing written.
        QVERIFY(!bytes.empty());

        FakeGpioChip &chip = addFakeGpioChip(1, 28, "pinctrl-bcm2835");
        TestBus ports(fakeGpioBackends());
        // Both buses need the same selection and driver count, or they would produce different
        // byte sequences.
        ports.state() = b;
        GpioLinesSettings settings;
        settings.chip = "/dev/gpiochip1";
        // Order gives the meaning: the first five are the outputs for data bits 0 to 4, the sixth
        // is the BLINK input. The numbers differ from the defaults, so a backend that ignored the
        // choice would fail.
        settings.lines = {5, 6, 13, 19, 26, 21};
        settings.i2c =
            openDrain ? GpioLinesSettings::I2cDrive::OpenDrain : GpioLinesSettings::I2cDrive::TransistorStage;
        chooseGpio(ports.access(), settings);
        QCOMPARE(ports.access().choice(Lpt1Address)->factoryId, kGpio);
        // 0x18 is bits 3 and 4, the two I²C lines, here 19 and 26. A data byte of 0x02 is thus
        // expected as 0x1A in open-drain mode and stays 0x02 with the transistor stage.
        const uint8_t invert = openDrain ? 0x18 : 0;
        QCOMPARE(chip.outputs, (std::vector<unsigned>{5, 6, 13, 19, 26}));
        QCOMPARE(chip.input, 21);
        QCOMPARE(chip.openDrain, openDrain);
        // The levels are given with the line request itself: 0x02 for the transistor stage, 0x1A
        // for open-drain.
        QCOMPARE(int(chip.initialLevels), 0x02 ^ invert); // chip select high, I²C released

        ports.WriteDriverRegister("00100000", "01010011", int16_t(driver), global);
        std::vector<uint8_t> expected = bytes;
        for (uint8_t &v : expected)
            v ^= invert;
        // Compares values, order and number of calls. As the list holds the register write's bytes
        // and no more, choosing the port must not have added a set call of its own.
        QCOMPARE(chip.sets, expected); // one set call per port write
    }

    void blinkIsReadOncePerStatusRead_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("status");
        // The two status values differ in bit 6 (0x40), which carries the BLINK level.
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
        chooseGpio(ports.access(), GpioLinesSettings{});
        // The status register sits one above the data address. The mask keeps the low byte, the
        // part the rows describe.
        QCOMPARE(ports.DlPortReadPortUshort(Lpt1Address + 1) & 0xFF, status);
        // The second read must ask the chip again: a remembered level would leave the count below
        // at 1.
        QCOMPARE(ports.DlPortReadPortUshort(Lpt1Address + 1) & 0xFF, status);
        QCOMPARE(chip.reads, 2);
        QCOMPARE(chip.input, 25);
    }

    void faultsAreToldInPlainWords_data()
    {
        QTest::addColumn<QString>("selection"); // the chosen candidate id
        QTest::addColumn<int>("openErrno");
        QTest::addColumn<int>("requestErrno");
        QTest::addColumn<QString>("consumer"); // line 17 held by this; "-": free
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("message");
        const QString pi = "chip=/dev/gpiochip0;lines=17,27,22,23,24,25";
        // Only chip 0 is added by the test, so chip 7 does not exist.
        QTest::newRow("missing chip") << "/dev/gpiochip7" << 0 << 0 << "-" << int(PortFailure::NoPort)
                                      << "/dev/gpiochip7: no such GPIO chip";
        QTest::newRow("no permission") << pi << EACCES << 0 << "-" << int(PortFailure::PermissionDenied)
                                       << "gpio group";
        // The message must give the line's name, its number, the signal it was chosen for and the
        // present user, so that the user can find the conflict.
        QTest::newRow("line in use") << pi << 0 << 0 << "spi1 CS1" << int(PortFailure::Busy)
                                     << "GPIO17 (line 17) of gpiochip0 (for D0 SPI_CLK) is in use by \"spi1 CS1\"";
        QTest::newRow("line in use by nobody named")
            << pi << 0 << 0 << "" << int(PortFailure::Busy) << "the kernel or another program";
        // The line looks free when inspected and the request itself then fails with EBUSY, as when
        // another program takes it in between.
        QTest::newRow("taken while requesting")
            << pi << 0 << EBUSY << "-" << int(PortFailure::Busy) << "taken by another program";
        QTest::newRow("no such line") << "chip=/dev/gpiochip0;lines=17,27,22,60,24,25" << 0 << 0 << "-"
                                      << int(PortFailure::Other) << "gpiochip0 has no line 60 (chosen for D3 I2C_SCL)";
        QTest::newRow("a line twice") << "chip=/dev/gpiochip0;lines=17,27,22,23,24,17" << 0 << 0 << "-"
                                      << int(PortFailure::Other) << "chosen for both D0 SPI_CLK and BLINK";
        // One line instead of six makes the text unreadable as settings, yet the choice must end
        // in a reported failure and not in the default lines.
        QTest::newRow("a saved choice that cannot be read")
            << "chip=/dev/gpiochip0;lines=17" << 0 << 0 << "-" << int(PortFailure::Other) << "cannot be read";
    }
    // Why the chosen lines cannot serve, in plain words (the port layer's part, told once and the
    // simulated port taking over, is the backend contract's); the lines are not held.
    void faultsAreToldInPlainWords()
    {
        QFETCH(QString, selection);
        QFETCH(int, openErrno);
        QFETCH(int, requestErrno);
        QFETCH(QString, consumer);
        QFETCH(int, failure);
        QFETCH(QString, message);
        FakeGpioChip &chip = addFakeGpioChip(0);
        chip.openErrno = openErrno;
        chip.requestErrno = requestErrno;
        if (consumer != "-")
            chip.lines[17] = {"GPIO17", true, consumer.toStdString()};
        TestBus ports(fakeGpioBackends());
        // Passes the raw text, not a GpioLinesSettings, because some rows hold text that cannot be
        // turned into settings. No write follows: the selection alone must open the port and
        // settle the result.
        ports.access().select(Lpt1Address, {kGpio, selection.toStdString()});
        const PortChoice &choice = *ports.access().choice(Lpt1Address);
        QVERIFY(!chip.held);
        QCOMPARE(int(choice.failure()), failure);
        QCOMPARE(choice.factoryId, std::string(SimulatedPort::Id));
        const QString text = QString::fromStdString(portFailureMessage(choice, ActionWords::window()));
        // The row gives only a fragment of the message. The text must also name the simulated
        // port, so the user learns where the writes go now.
        QVERIFY2(text.contains(message) && text.contains("simulated port"), qPrintable(text));
    }

    // The lines are held only while they serve: choosing other hardware or ending gives them back.
    void linesAreGivenBack()
    {
        FakeGpioChip &chip = addFakeGpioChip(0);
        {
            // The inner scope ends the bus while the fake chip lives on, so the last check can see
            // whether destruction released the lines.
            TestBus ports(fakeGpioBackends());
            chooseGpio(ports.access(), GpioLinesSettings{});
            QVERIFY(chip.held);
            // Gives the lines back by a new selection while the bus lives; choosing GPIO again
            // afterwards shows that they can be taken a second time.
            ports.access().select(Lpt1Address, {SimulatedPort::Id, {}});
            QVERIFY(!chip.held);
            chooseGpio(ports.access(), GpioLinesSettings{});
            QVERIFY(chip.held);
        }
        QVERIFY(!chip.held);
    }

    // GPIO lines are never taken without the user choosing them; the chips are offered, and the
    // default mapping goes to the Raspberry Pi header's chip.
    void onlyWhenChosen()
    {
        addFakeGpioChip(0, 8, "gpio-mockup-A");
        FakeGpioChip &header = addFakeGpioChip(1, 54, "pinctrl-rp1");
        TestBus ports(fakeGpioBackends());
        // With nothing selected, this write makes the port layer pick a backend by itself, which
        // is the moment GPIO lines could be taken unasked.
        ports.WriteDriverRegister("00100000", "01010011", 1, false);
        QCOMPARE(ports.access().choice(Lpt1Address)->factoryId, std::string(SimulatedPort::Id));
        QVERIFY(!header.held && header.sets.empty());

        PortBackendFactory &factory = *ports.access().factories().front();
        QVERIFY(!factory.servesAutomatically());
        const std::vector<PortCandidate> candidates = factory.candidates();
        QCOMPARE(candidates.size(), size_t(2));
        QCOMPARE(candidates[1].id, std::string("/dev/gpiochip1"));
        QCOMPARE(candidates[1].label, std::string("GPIO gpiochip1"));
        QCOMPARE(candidates[1].detail, std::string("pinctrl-rp1, 54 lines"));
        QVERIFY(candidates[0].needsExplicitChoice && candidates[1].needsExplicitChoice);

        // Names the backend with no settings text, so it has to find the chip and use the default
        // lines itself.
        ports.access().select(Lpt1Address, {kGpio, {}}); // the backend without a saved choice
        QCOMPARE(ports.access().choice(Lpt1Address)->backendName,
                 std::string("GPIO gpiochip1 (pinctrl-rp1) lines 17,27,22,23,24, BLINK 25"));
        QVERIFY(header.held);
    }
};

int runGpioLinesTests(int argc, char **argv)
{
    TestGpioLines tests;
    // Returns Qt Test's result, zero when every test passed, for the caller to use.
    return QTest::qExec(&tests, argc, argv);
}

#include "test_gpio_lines.moc"
