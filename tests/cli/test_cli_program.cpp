// The command-line program's layers in this process, on a test's bus: what `show` prints, scripts,
// bad input, the hardware through the fakes of the real backends, a port lost, Ctrl-C, recordings.
#include "cli/cli_program.h"
#include "cli/cli_test_support.h"
#include "cli/commands.h"
#include "cli/hardware_choice.h"
#include "core/choices/saved_choices.h"
#include "core/fonts/font_bits.h"
#include "core/fonts/font_file.h"
#include "core/ports/backend_list.h"
#include "core/ports/gpio_lines/backend.h"
#include "core/ports/usb_bitbang/backend.h"
#include "support/fake_gpio_chip.h"
#include "support/fake_linux_buses.h"
#include "support/fake_port_io.h"
#include "support/fake_ppdev.h"
#include "support/fake_systems.h"
#include "support/fake_usb_adapter.h"
#include "support/port_recorder.h"
#include "support/recording_port.h"
#include "support/test_bus.h"
#include "words/port_words.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <sys/stat.h>

namespace
{

// The fake hardware of every backend: a parallel port at 0x378, I/O ports at both addresses, an
// FT232H adapter and a GPIO chip, all working.
struct FakeBench {
    // The first number is the port's base address in decimal: 888 is 0x378, the address the
    // constructor also gives a fake I/O port. Both ways to reach LPT1, ppdev and direct I/O,
    // therefore find hardware, while LPT2 has only the I/O port at 0x278.
    FakeKernelPorts kernelPorts{{"parport0=888\t1912"}};
    // The third field, FT1ABC, is the serial number that the id usb-bitbang:FT1ABC/A carries and
    // that the tests expect in the listing. The fourth is the product string and the last the
    // kernel driver holding the adapter.
    FakeUsbDevices usbDevices{{"1-2=6014:0900:FT1ABC:USB bit-bang adapter:ftdi_sio"}};
    FakeBusTree busTree;
    // The fake devices are objects shared by the whole process, reached through functions, so a
    // new bench first sets each back to its empty state. Without that, bytes an earlier test sent
    // would still be in the lists that later tests compare or expect to be empty. Make only one
    // bench per test: a second one wipes what the first has recorded.
    FakeBench()
    {
        fakeLinuxBuses() = {};
        // An I2C bus has two halves here: the entry in the bus tree, with its adapter name, and
        // the device behind /dev/i2c-1 that takes the transactions. The device is added after the
        // reset above, which would otherwise drop it.
        busTree.addI2c("i2c-1", "bcm2835 (i2c@7e804000)");
        fakeLinuxBuses().i2c["/dev/i2c-1"] = {};
        fakePpdev() = {};
        fakePortIo() = {};
        addFakeIoPort(0x378);
        addFakeIoPort(0x278);
        fakeUsb() = {};
        fakeGpio() = {};
        addFakeGpioChip(0);
    }
    // Built afresh from the bench's folders on every call, so several buses or port choosers in
    // one test see the same fake devices. Declare the bench before the bus that uses it: locals
    // are destroyed in reverse order, and the bench then outlives the bus.
    PortSystems systems() const
    {
        // The /dev-fake prefix becomes part of the parallel port's device name, which is why the
        // ids in the tests read ppdev:/dev-fake/parport0, while the GPIO chip and the I2C bus keep
        // their /dev names.
        return fakePortSystems(kernelPorts.root(), "/dev-fake", usbDevices.root(), busTree.trees());
    }
    // The program's own backend list over the fakes.
    PortBackendFactories backends() const { return standardPortBackends(systems()); }
};

// The data bytes a backend's fake device took, in order.
std::vector<uint8_t> received(const std::string &factoryId)
{
    // The ids compared here are the part of a hardware id before its first colon, as
    // commandsReachTheHardware() cuts it. An id with no branch of its own gives an empty list, so
    // comparing it with a run that did write fails instead of passing unnoticed.
    if (factoryId == "ppdev")
        return fakePpdev().written;
    if (factoryId == "direct-io")
        return fakePortIo().written;
    if (factoryId == UsbBitBangFactory::Id) {
        // The adapter takes its bytes in transfers of several at a time. They are joined end to
        // end, because the tests care about the order of the bytes and not about where one
        // transfer stops and the next begins.
        std::vector<uint8_t> bytes;
        for (const std::vector<uint8_t> &t : fakeUsb().transfers)
            bytes.insert(bytes.end(), t.begin(), t.end());
        return bytes;
    }
    if (factoryId == GpioLinesFactory::Id)
        return fakeGpio().chips["/dev/gpiochip0"].sets;
    return {};
}

// The window's saved choice for one address, the only one in the file; none when `backend` is
// empty. False when it could not be saved.
bool saveChoice(const QString &port, const QString &backend, const QString &device)
{
    // Removing the file first makes the new entry the only one, so a choice saved earlier in the
    // same test for the other address cannot linger. With an empty `backend` the removal is all
    // that happens, and init() uses exactly that to clear the saved choices. The result of the
    // removal is not looked at, since having no file to remove is the usual case.
    SavedChoices store(SavedChoices::defaultPath());
    QFile::remove(QString::fromStdString(store.path()));
    if (backend.isEmpty())
        return true;
    // Only the exact text "0x278" selects LPT2; every other text, the empty one included, means
    // 0x378.
    const int32_t base = port == "0x278" ? 0x278 : 0x378;
    return !store.save(base, {backend.toStdString(), device.toStdString(), {}}).failed();
}

// The lines of one chip's display in `show`'s text: the seven rows under the heading that begins
// with `heading`, without their indent.
std::vector<std::string> displayOf(const std::string &shown, const std::string &heading)
{
    // The first line that begins with the heading wins, so a heading may be cut short: "KLD7140
    // chain position 1" finds the line that goes on with "(driver 1)". In output that holds text
    // followed by JSON, the text comes first and is the part found.
    const std::vector<std::string> lines = linesOf(shown);
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].starts_with(heading) && i + 7 < lines.size()) {
            // The condition i + 7 < size has made sure that the seventh row exists, so the loop
            // cannot run past the end. If the heading is absent or the text ends early, the result
            // is an empty list, which never equals the seven rows a test expects. substr(2) drops
            // the two-space indent and would throw on a line shorter than that.
            std::vector<std::string> rows;
            for (size_t r = i + 1; r <= i + 7; ++r)
                rows.push_back(lines[r].substr(2));
            return rows;
        }
    return {};
}

// Seven pixel rows, each with four digits of five dark columns separated by a space. The round
// brackets matter: they make 7 the number of copies.
std::vector<std::string> blankDisplay() { return std::vector<std::string>(7, "..... ..... ..... ....."); }

// Gives the path of the written file, or an empty string if it could not be opened or took fewer
// bytes than `text` has. Callers that depend on the file check for the empty string. The file is
// closed when the function ends, so its whole content is there for the program to read. An
// existing file of that name is replaced.
QString writeTextFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return path;
}

} // namespace

// Qt Test calls the private slots as tests. A slot whose name ends in _data runs first and fills a
// table, and its partner then runs once per row, reading the row with QFETCH. One object serves
// all tests, so the folder m_dir is shared and its files stay from test to test; a test that needs
// a fresh file writes or removes it itself. Because the class is defined in a .cpp file, the
// generated .moc has to be included at the end.
class TestCliProgram : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Runs before each test and each of its rows, and deletes the saved hardware choices. A
    // command without --hardware or --simulate reads that file, so a choice left by an earlier row
    // would decide where the next row's writes go.
    void init() { QVERIFY(saveChoice({}, {}, {})); }

    // What the chips show after a script, drawn from the glyph table: the characters written, dark
    // digits beyond the scan limit, and chips nothing was written to blank.
    void showAfterText_data()
    {
        // A row lists one heading for every chip of the run, written or not, because the test also
        // counts the lines of the whole output from the number of headings.
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("shown"); // per heading: the text its digits show, "" when blank
        // No --driver is given, so the text goes to driver 1. Driver 2 gets neither the
        // configuration nor the text and has to stay blank, which shows that a write to one chip
        // of the chain leaves the other alone.
        QTest::newRow("SPI, two chips") << QStringList{"--spi", "--drivers", "2"}
                                        << "config --normal\nscan-limit 1\ntext SIPs\nshow\n"
                                        << QStringList{"KLD7140 chain position 1 (driver 1)",
                                                       "KLD7140 chain position 2 (driver 2)"}
                                        << QStringList{"SIPs", ""};
        // The program's --driver 2 applies to each script line that names no driver. Only the
        // middle chip leaves shutdown, so its neighbours are expected blank. The script also
        // carries a comment line, an empty line and a quoted text with a space, none of which may
        // disturb the run.
        QTest::newRow("I2C, three chips, the second written")
            << QStringList{"--i2c", "--drivers", "3", "--driver", "2"}
            << "# the middle chip\nconfig --normal\n\nscan-limit 1\ntext 'A b~'\nshow\n"
            << QStringList{"KLD7141 at I2C address 0x50 (driver 1)", "KLD7141 at I2C address 0x51 (driver 2)",
                           "KLD7141 at I2C address 0x52 (driver 3)"}
            << QStringList{"", "A b~", ""};
        // All four characters are written, but only the first two digits are scanned. The expected
        // text is therefore "SI", and the test adds two dark digits to each row to fill the
        // display.
        QTest::newRow("scan limit 0 darkens digits 2 and 3")
            << QStringList{} << "config --normal\nscan-limit 0\ntext SIPs\nshow\n"
            << QStringList{"KLD7140 chain position 1 (driver 1)"} << QStringList{"SI"};
        // The same script as usual without `config --normal`. The chip is still in shutdown, so
        // the characters it holds are not lit.
        QTest::newRow("shutdown shows nothing")
            << QStringList{} << "scan-limit 1\ntext SIPs\nshow\n"
            << QStringList{"KLD7140 chain position 1 (driver 1)"} << QStringList{""};
        // Both chips are switched on with --global, then only driver 2 gets text. Driver 1 is
        // expected as four spaces and not as an empty string, so its picture comes from the glyph
        // table like that of any lit chip. "ab" is padded with two spaces for the same reason.
        QTest::newRow("a line's own driver")
            << QStringList{"--drivers", "2"}
            << "--global config --normal\n--global scan-limit 1\n--driver 2 text ab\nshow\n"
            << QStringList{"KLD7140 chain position 1 (driver 1)", "KLD7140 chain position 2 (driver 2)"}
            << QStringList{"    ", "ab  "};
    }
    void showAfterText()
    {
        // The whole script reaches the program as standard input, and the `show` in its last line
        // prints every chip of the run. The expected picture is built here from the glyph table
        // and compared chip by chip with what was printed.
        QFETCH(QStringList, settings);
        QFETCH(QString, script);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, shown);
        TestBus bus;
        const CliRun run =
            runCliHere(bus, QStringList{"--simulate"} + settings + QStringList{"run", "-"}, script.toStdString());
        QCOMPARE(run.status, 0);
        // An empty stderr is checked together with the status, so a notice printed by a run that
        // otherwise succeeds also fails the row.
        QCOMPARE(run.err, std::string());
        for (int i = 0; i < headings.size(); ++i) {
            std::vector<std::string> expected = blankDisplay();
            if (!shown[i].isEmpty()) {
                // glyphRows draws just the characters in the string. For "SI" each row has two
                // digits, and the loop below appends " ....." for d = 2 and d = 3, which gives the
                // four digits `show` prints.
                expected = glyphRows(shown[i].toStdString());
                // Digits beyond the characters written are dark.
                for (std::string &row : expected)
                    for (qsizetype d = shown[i].size(); d < 4; ++d)
                        row += " .....";
            }
            QCOMPARE(displayOf(run.out, headings[i].toStdString()), expected);
        }
        // `show` prints 16 lines for each chip in these rows, so two chips make 32. Counting them
        // catches anything printed beside the displays, such as a chip too many, which the search
        // by heading would pass over. A line added to or taken from the chip's text changes this
        // number.
        QCOMPARE(int(std::count(run.out.begin(), run.out.end(), '\n')), 16 * int(headings.size()));
    }

    // After an upload the chips hold the font file's characters: `show` draws them as the file has
    // them, under "User characters drawn", and a digit showing user character 0 or 23 shows them too.
    void showAfterUpload()
    {
        // One character '0' or '1' per pixel of the whole font memory, all dark to begin with.
        // FontLayout::pixelIndex turns a font, a column and a row into a place in this string.
        std::string bits(FontLayout::PixelCount, '0');
        // Font 0: its middle column and its bottom row (an upside-down T); font 23: its top-right pixel.
        for (int row = 0; row < 7; ++row)
            bits[size_t(FontLayout::pixelIndex(0, 2, row))] = '1';
        // Row 0 is the bottom row of a character and row 6 the top one, while `show` prints from
        // the top down. That is why this row of five pixels turns up as "#####" in the last entry
        // of invertedT.
        for (int column = 0; column < 5; ++column)
            bits[size_t(FontLayout::pixelIndex(0, column, 0))] = '1';
        // Font 23, the rightmost column, the top row. It appears as "....#" in the first printed
        // row. Fonts 0 and 23 are the two ends of the font memory, so a shift by one font would
        // show in either of them.
        bits[size_t(FontLayout::pixelIndex(23, 4, 6))] = '1';
        const QString fontFile = m_dir.filePath("fonts.txt");
        QVERIFY(writeFontFile(fontFile.toStdString(), bits).ok);
        const std::vector<std::string> invertedT{"..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"};
        const std::vector<std::string> topRight{"....#", ".....", ".....", ".....", ".....", ".....", "....."};

        TestBus bus;
        // 0x17 is 23, so digit 1 shows the last user character. The other digits are never written
        // and keep 0x00, which selects user character 0. The two `show` commands run in the same
        // script, so the text and the JSON describe the same state of the chips.
        const std::string script = "upload " + fontFile.toStdString()
                                   + "\nconfig --normal\nscan-limit 1\nwrite digit1-plane0 0x17\nshow\nshow --json\n";
        const CliRun run = runCliHere(bus, {"--simulate", "run", "-"}, script);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, std::string());
        // Digits 0, 2 and 3 hold 0x00 (user character 0), digit 1 user character 23.
        std::vector<std::string> expected;
        // Each display row joins the same row of the four digits, with one space between them:
        // user character 0, then 23, then 0 twice.
        for (size_t r = 0; r < 7; ++r)
            expected.push_back(invertedT[r] + " " + topRight[r] + " " + invertedT[r] + " " + invertedT[r]);
        QCOMPARE(displayOf(run.out, "KLD7140 chain position 1"), expected);
        // The output is the text form followed by the JSON, which begins with a { at the start of
        // a line. The cut falls after the newline in front of it. Were there no JSON, find would
        // give npos, adding 1 would wrap to 0, and the empty text would fail the search for the
        // drawn characters below.
        const std::string text = run.out.substr(0, run.out.find("\n{") + 1);
        const std::vector<std::string> lines = linesOf(text);
        const auto drawn = std::find(lines.begin(), lines.end(), "  User characters drawn:");
        // The block is nine lines long: its title, the line of character numbers and seven pixel
        // rows. Checking that here makes drawn[1] and the indexes up to drawn[8] below valid; the
        // checks that follow must not come before it.
        QVERIFY(drawn != lines.end() && lines.end() - drawn >= 9);
        // The numbers stand above the left edge of their pictures: an indent of four, then six
        // columns for each character, five for the pixels and one for the gap.
        QCOMPARE(drawn[1], std::string("    0     23"));
        for (size_t r = 0; r < 7; ++r)
            QCOMPARE(drawn[long(r) + 2], "    " + invertedT[r] + " " + topRight[r]);

        // The JSON holds the same.
        const QJsonObject json =
            QJsonDocument::fromJson(QByteArray::fromStdString(run.out.substr(text.size()))).object();
        QCOMPARE(json["chipType"].toString(), QString("KLD7140"));
        const QJsonObject chip = json["chips"].toArray().at(0).toObject();
        QCOMPARE(chip["chainPosition"].toInt(), 1);
        QStringList display;
        for (const std::string &row : expected)
            display << QString::fromStdString(row);
        // The JSON gives the display as a list of seven strings, equal to the rows of the text
        // without their indent. Both forms are held against the same expected picture.
        QCOMPARE(chip["display"].toVariant().toStringList(), display);
        const QJsonObject user = chip["userCharacters"].toObject();
        // keys() returns the names sorted, so the order here does not depend on the order in which
        // the program wrote them.
        QCOMPARE(user.keys(), QStringList({"0", "23"}));
        QCOMPARE(user["23"].toVariant().toStringList().first(), QString("....#"));
        const QJsonObject registers = chip["registers"].toObject();
        // One entry per digit, and the write to digit 1 went to plane 0. The other three digits
        // are still 0, as the picture above needs.
        QCOMPARE(registers["plane0"].toVariant().toList(), QVariantList({0, 0x17, 0, 0}));
        QCOMPARE(registers["configuration"].toInt(), 1);
        QCOMPARE(registers["scanLimit"].toInt(), 1);
        QCOMPARE(registers["fontPointer"].toInt(), 0x80); // back at the first column after the 120th
    }

    // A script stops at its first bad line and says which. A script file is checked whole before
    // its first line runs, so it writes nothing at all; a script that comes through a pipe runs as
    // it comes, so the port saw exactly the writes of the lines before the bad one, the `show` after
    // it never ran, and the message says what was written.
    void scriptStopsAtTheFirstError_data()
    {
        // Each row gives only the bad third line and a part of the message it must cause. The test
        // puts the two good lines before it and two more after it, and runs it with two drivers,
        // which is the count that the row with --driver 3 exceeds.
        QTest::addColumn<QString>("line3");
        QTest::addColumn<QString>("told");
        QTest::newRow("unknown register") << "write nosuch 0x00"
                                          << "write: unknown register \"nosuch\"";
        // A number written in valid hex can still be refused: 0x100 has three digits, and a
        // register takes a byte.
        QTest::newRow("data out of range") << "write 0x20 0x100"
                                           << "data \"0x100\" is not one or two hex digits";
        QTest::newRow("too few intensities") << "intensity 1 2 3"
                                             << "intensity: too few arguments";
        QTest::newRow("another command's option") << "write 0x20 0x53 --plane 1"
                                                  << "--plane is not an option";
        QTest::newRow("quote not closed") << "text 'AB"
                                          << "a quote (') is not closed";
        QTest::newRow("driver beyond the count") << "--driver 3 text AB"
                                                 << "--driver 3 is beyond the 2 drivers: give --drivers 3 or more";
        QTest::newRow("the program's own option") << "--port lpt2 text AB"
                                                  << "--port belongs on the program's";
        // `run` is a command of the command line only, so inside a script it is unknown like any
        // made-up word. A script therefore cannot start another one or itself.
        QTest::newRow("a script in a script") << "run other.txt"
                                              << "unknown command \"run\"";
        QTest::newRow("unknown command") << "frobnicate"
                                         << "unknown command \"frobnicate\"";
        // The NUL is appended as a QChar, because a string literal turned into a QString ends at
        // the first zero byte and the character would be lost.
        QTest::newRow("NUL character") << QString("text A") + QChar(0) << "holds a NUL character";
        // The font file is looked for while the script is checked, so in a script file this error,
        // too, comes before the first write. Through a pipe it comes when the line is reached.
        QTest::newRow("a font file that is not there") << "upload no-such-fonts.txt"
                                                       << "upload: The font data could not be read from the file.";
    }
    void scriptStopsAtTheFirstError()
    {
        QFETCH(QString, line3);
        QFETCH(QString, told);
        const QByteArray start = "config --normal\n  text AB   # two digits\n";
        // The lines after the bad one would leave traces if they ran: `text CD` would add port
        // writes, and `show` would print to standard output, which has to be empty.
        const QByteArray text = start + line3.toUtf8() + "\ntext CD\nshow\n";
        const QString script = writeTextFile(m_dir, "script.txt", text);
        QVERIFY(!script.isEmpty());
        // The writes of the two good lines alone, recorded on a bus of their own. They are the
        // measure for the piped run, so the test needs no knowledge of how many port writes a
        // command takes.
        std::vector<PortWrite> firstTwo;
        {
            TestBus bus;
            PortRecorder rec(bus);
            QCOMPARE(runCliHere(bus, {"--simulate", "--drivers", "2", "run", "-"}, start.toStdString()).status, 0);
            firstTwo = rec.writes;
        }
        // Guards the comparison below: if the good lines wrote nothing, a piped run that also
        // wrote nothing would look right.
        QVERIFY(!firstTwo.empty());
        // The file by name, the file as standard input, and the same lines through a pipe.
        for (const int given : {0, 1, 2}) {
            // The three ways differ in two respects. The file by name and the file as standard
            // input are both checked whole before anything runs, and only the name in the message
            // changes. The pipe has the same name as standard input, "(standard input)", but its
            // lines run as they arrive.
            const bool piped = given == 2;
            TestBus bus;
            PortRecorder rec(bus);
            const CliRun run = given == 0 ? runCliHere(bus, {"--simulate", "--drivers", "2", "run", script})
                                          : runCliHere(bus, {"--simulate", "--drivers", "2", "run", "-"},
                                                       text.toStdString(), nullptr, piped);
            QCOMPARE(run.status, 2);
            // The message begins with the script's name and the line number. For 0 the name is the
            // path as it was given; for 1 and 2 it is "(standard input)".
            const std::string prefix =
                "kld-testbench-cli: " + (given ? std::string("(standard input)") : script.toStdString()) + ":3: ";
            QVERIFY2(run.err.starts_with(prefix), run.err.c_str());
            QVERIFY2(run.err.find(told.toStdString()) != std::string::npos, run.err.c_str());
            QCOMPARE(run.out, std::string());
            if (piped) {
                // Equal to the two good lines and not just beginning with them, so a bad line that
                // wrote a part of itself before it was refused would fail here.
                QVERIFY(rec.writes == firstTwo);
                QVERIFY2(run.err.ends_with("\n(standard input): the 2 lines with a command before line 3 ran; their "
                                           "writes were made.\n"),
                         run.err.c_str());
            } else {
                QVERIFY(rec.writes.empty());
            }
        }
    }

    // Bad input is told with the accepted forms, status 2, and nothing reaches the port.
    void badInputWritesNothing_data()
    {
        // `told` is a piece of the expected message and not the whole of it, so a row pins down
        // only what the user needs to see: the value refused, the forms accepted, or the way out.
        // What holds for every message is checked once, in badInputWritesNothing().
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("told");
        const QString regForms = "REG is a register name";
        QTest::newRow("no command") << QStringList{"--simulate"} << "no command given; the commands are: write";
        QTest::newRow("unknown command") << QStringList{"--simulate", "sleep", "5"} << "unknown command \"sleep\"";
        QTest::newRow("unknown register") << QStringList{"--simulate", "write", "0x06", "0x00"} << regForms;
        QTest::newRow("data out of range")
            << QStringList{"--simulate", "write", "0x20", "256"} << "data \"256\" is not one or two hex digits";
        // Seven binary digits are neither a hex byte of one or two digits nor a full byte of bits.
        // The eight digits 01010011 are accepted, as equivalentForms() shows.
        QTest::newRow("data neither hex nor bits")
            << QStringList{"--simulate", "write", "0x20", "0101010"} << "DATA is a byte. Both in the panel's forms";
        // Drivers count from 1 to 16, so this row and the next stand just outside each end of the
        // range. The second also gives the value after = instead of a space.
        QTest::newRow("driver 17") << QStringList{"--simulate", "--driver", "17", "write", "0x20", "1"}
                                   << "--driver takes 1 to 16, not \"17\"";
        QTest::newRow("driver 0") << QStringList{"--simulate", "--driver=0", "write", "0x20", "1"}
                                  << "--driver takes 1 to 16";
        QTest::newRow("drivers 17") << QStringList{"--simulate", "--drivers", "17", "demo"}
                                    << "--drivers takes 1 to 16";
        QTest::newRow("driver beyond the count")
            << QStringList{"--simulate", "--drivers", "2", "--driver", "3", "write", "0x20", "1"}
            << "--driver 3 is beyond the 2 drivers: give --drivers 3 or more";
        QTest::newRow("both chip types") << QStringList{"--simulate", "--spi", "--i2c", "demo"}
                                         << "--spi and --i2c contradict each other";
        QTest::newRow("five characters") << QStringList{"--simulate", "text", "SIPSI"} << "has 5 characters";
        // The second character is one that a keyboard easily gives but the chip's text command
        // does not take. The text is short enough, so the refusal is for the character and not for
        // the length.
        QTest::newRow("a character beyond ASCII")
            << QStringList{"--simulate", "text", "Sé"} << "is not printable ASCII";
        QTest::newRow("plane 2") << QStringList{"--simulate", "text", "S", "--plane", "2"} << "--plane takes 0 or 1";
        QTest::newRow("intensity 16") << QStringList{"--simulate", "intensity", "0", "0", "0", "16"} << "not 0 to 15";
        QTest::newRow("scan limit 2") << QStringList{"--simulate", "scan-limit", "2"} << "scan-limit 0|1";
        QTest::newRow("test maybe") << QStringList{"--simulate", "test", "maybe"} << "test on|off";
        QTest::newRow("stream both ways")
            << QStringList{"--simulate", "stream", "--passes", "2", "--seconds", "1"} << "not both";
        QTest::newRow("stream no passes")
            << QStringList{"--simulate", "stream", "--passes", "0"} << "--passes takes 1 to 2147483647";
        QTest::newRow("stream seconds not a number")
            << QStringList{"--simulate", "stream", "--seconds", "1e3"} << "--seconds takes more than 0";
        QTest::newRow("config with a value")
            << QStringList{"--simulate", "config", "--normal=1"} << "--normal takes no value";
        QTest::newRow("unknown option") << QStringList{"--simulate", "--fast", "demo"} << "unknown option --fast";
        QTest::newRow("short option") << QStringList{"--simulate", "-s", "demo"} << "unknown option -s";
        QTest::newRow("option without its value")
            << QStringList{"--simulate", "demo", "--drivers"} << "--drivers needs a value";
        QTest::newRow("port lpt3") << QStringList{"--port", "lpt3", "demo"} << "--port takes lpt1 or lpt2";
        QTest::newRow("unknown hardware")
            << QStringList{"--hardware", "serial:/dev/ttyS0", "demo"} << "no hardware is called \"serial:/dev/ttyS0\"";
        QTest::newRow("hardware out of shape")
            << QStringList{"--hardware", "gpio-lines:../../../../etc/passwd", "demo"}
            << "the chosen hardware for LPT1 cannot be used: its device value is not one this program writes";
        // Only an address that belongs to one of the ports is taken for direct I/O. Any other
        // would let the program write to unrelated hardware, so the id is refused before a backend
        // sees it.
        QTest::newRow("direct I/O at an address not ours")
            << QStringList{"--hardware", "direct-io:0x80", "demo"} << "its device value is not one this program writes";
        // The semicolon separates settings, so this reads as the setting lines=1 followed by a
        // stray 2, and not as two line numbers. Line numbers are separated by commas.
        QTest::newRow("GPIO lines out of shape")
            << QStringList{"--hardware", "gpio-lines:/dev/gpiochip0:lines=1;2", "demo"}
            << "its settings value is not one this program writes";
        // --simulate is itself a choice of hardware. Together with another name there is no
        // telling which one is meant, and the program refuses instead of preferring either.
        QTest::newRow("two kinds of hardware")
            << QStringList{"--simulate", "--hardware", "ppdev", "demo"} << "name different hardware";
        QTest::newRow("upload of a missing file") << QStringList{"--simulate", "upload", "no such fonts.txt"}
                                                  << "upload: The font data could not be read from the file.\nFile: ";
        QTest::newRow("script missing") << QStringList{"--simulate", "run", "no such script"}
                                        << "run: no such script cannot be read (no such file or directory)";
        QTest::newRow("script a folder") << QStringList{"--simulate", "run", "/"} << "is a directory";
        // `list` makes no port writes, so a recording of it would be empty. It is refused instead
        // of leaving such a file behind.
        QTest::newRow("recording list") << QStringList{"--record", "x.vcd", "list"} << "records nothing";

        // Numbers: the panel's forms in write, 0x and 0b elsewhere, and a negative number.
        QTest::newRow("data in three digits")
            << QStringList{"--simulate", "write", "0x20", "010"} << "data \"010\" is not one or two hex digits";
        QTest::newRow("an address in three digits")
            << QStringList{"--simulate", "write", "020", "0x53"} << "write: unknown register \"020\"";
        // The address is well formed, unlike 020 in the row above, but no register lies there. The
        // message differs for that reason.
        QTest::newRow("an address no register has")
            << QStringList{"--simulate", "write", "0x06", "0x53"} << "no register has the address \"0x06\"";
        // 0x10 is 16, one more than the highest intensity. Digits are counted from 0 in the
        // message, so the fourth value is that of digit 3.
        QTest::newRow("intensity 0x10") << QStringList{"--simulate", "intensity", "0", "0", "0", "0x10"}
                                        << "intensity \"0x10\" of digit 3 is not 0 to 15";
        QTest::newRow("a negative number")
            << QStringList{"--simulate", "intensity", "-1", "0", "0", "0"}
            << "unknown option -1; an argument that begins with - (a negative number) goes after --, as in: "
               "intensity -- -1\n";
        // Text counted in characters, not bytes.
        QTest::newRow("five accented characters") << QStringList{"--simulate", "text", "ééééé"} << "has 5 characters";
        // A font file with nothing of a font in it is refused, not uploaded as blank characters.
        const QString passwd = writeTextFile(m_dir, "passwd", "root:x:0:0:root:/root:/bin/bash\nFont:x:1:1::/:\n");
        // An empty file opens and reads without an error, so it has to be recognised by its lack
        // of font data. The file before it is the harder case: it has a line that begins with
        // "Font" but none of the data lines that belong under one.
        const QString empty = writeTextFile(m_dir, "empty-fonts.txt", "");
        QTest::newRow("upload of a file with no font data")
            << QStringList{"--simulate", "upload", passwd}
            << "upload: " + passwd + " holds no font data (no \"Data 0…\" line under a \"Font N\" line)";
        QTest::newRow("upload of an empty file") << QStringList{"--simulate", "upload", empty} << "holds no font data";
        // What the recording's target is, told before anything else.
        QTest::newRow("recording to a directory")
            << QStringList{"--simulate", "--record", m_dir.path(), "--force", "demo"}
            << "--record: " + m_dir.path() + " is a directory; name a file in it, or give - for standard output";
        // /dev/full exists and can be opened for writing, and --force takes away the objection
        // that the target is already there. What remains to refuse it is its kind: it is not a
        // regular file.
        QTest::newRow("recording to a device")
            << QStringList{"--simulate", "--record", "/dev/full", "--force", "demo"}
            << "--record: /dev/full: Not a regular file (a character device); a recording is written to a regular "
               "file, or to standard output with -";
        // The command's answer and the recording would be mixed in one stream, and neither could
        // be read afterwards.
        QTest::newRow("recording to standard output, show")
            << QStringList{"--simulate", "--record", "-", "blink"}
            << "blink prints to standard output, which --record - takes for the recording";
        QTest::newRow("--color") << QStringList{"--simulate", "--color=sometimes", "demo"}
                                 << "--color takes auto, always or never, not \"sometimes\"";
        // An id out of shape names its wrong part and the form it takes.
        QTest::newRow("direct I/O at the other port's address")
            << QStringList{"--hardware", "direct-io:0x278", "demo"} << "0x278 is LPT2's address: give --port lpt2";
        // This is what the program receives when the id is typed without quotes: the shell ends
        // the command at the first semicolon, and the settings after it never arrive. The message
        // therefore names the first setting that is lacking and also says how to quote the id.
        QTest::newRow("an id the shell cut at ;")
            << QStringList{"--hardware", "linux-buses:buses:spi=/dev/spidev0.0", "demo"}
            << "In \"spi=/dev/spidev0.0\", it lacks the setting i2c= (in the shell, quote the whole id, "
               "'BACKEND:DEVICE:KEY=…;KEY=…': an unquoted ; ends the command there). The id's form is "
               "linux-buses:buses:spi=none|/dev/spidevB.C;clock=HZ;i2c=none|/dev/i2c-N;blink=none|/dev/gpiochipN:LINE.";
        // Six lines are needed, five for the data bits and one for BLINK, and three are given. The
        // other setting is right, so the message has to single out lines=.
        QTest::newRow("GPIO lines, too few")
            << QStringList{"--hardware", "gpio-lines:/dev/gpiochip0:lines=1,2,3;i2c=transistor", "demo"}
            << "its lines= value \"1,2,3\" is not one it takes: lines=D0,D1,D2,D3,D4,BLINK (six line numbers). "
               "The id's form is gpio-lines:/dev/gpiochipN:lines=D0,D1,D2,D3,D4,BLINK;i2c=transistor|open-drain.";
        QTest::newRow("a setting the backend does not take")
            << QStringList{"--hardware", "gpio-lines:/dev/gpiochip0:pins=1", "demo"}
            << "the setting \"pins=1\" is not one it takes";
        QTest::newRow("a GPIO device out of shape") << QStringList{"--hardware", "gpio-lines:/dev/sda", "demo"}
                                                    << "The device in gpio-lines:DEVICE is /dev/gpiochipN.";
        // User input in a message never steers the terminal, nor floods it.
        QTest::newRow("a terminal title sequence as a register")
            << QStringList{"--simulate", "write", "\x1b]2;x\a", "0"} << "unknown register \"\\e]2;x\\x07\"";
        // The escape character is expected as \e and the bell as \x07, both as visible text. A
        // message that repeated the raw characters would clear the screen or rename the window of
        // the user who mistyped.
        QTest::newRow("a control sequence as a script's name")
            << QStringList{"--simulate", "run", "no\x1b[2Jsuch"} << "run: no\\e[2Jsuch cannot be read";
        // 131072 is 128 times 1024. The message quotes the first 64 characters, then gives the
        // full length in bytes, so the user can tell what was passed without having it all printed
        // back.
        QTest::newRow("128 KiB of text") << QStringList{"--simulate", "text", QString(131072, 'x')}
                                         << "\"" + QString(64, 'x') + "… (131072 bytes)\" has 131072 characters";
        // The replay's own arguments, refused before any capture is read.
        const QString huge(131072, 'y');
        QTest::newRow("128 KiB for replay's show")
            << QStringList{"replay", "c.vcd", huge} << "\"" + QString(64, 'y') + "… (131072 bytes)\" is not show";
        // Values inside an option's argument are cut shorter, after 40 characters and without the
        // length, since the message may have to quote two of them.
        QTest::newRow("128 KiB as a mapping") << QStringList{"replay", "c.vcd", "--map", huge}
                                              << "--map: \"" + QString(40, 'y') + "…\" is not ROLE=CHANNEL";
        // Both values are cut to 40 characters: the first is 40 times y, the second its own x and
        // 39 times y. The different first letter shows that each mapping is quoted with its own
        // value.
        QTest::newRow("a mapping of a role twice, 128 KiB each")
            << QStringList{"replay", "c.vcd", "--map", "clk=" + huge + ",clk=x" + huge}
            << "--map gives clk twice: \"" + QString(40, 'y') + "…\" and \"x" + QString(39, 'y') + "…\"";
        QTest::newRow("128 KiB as a time")
            << QStringList{"replay", "c.vcd", "--at", huge} << "--at: \"" + QString(40, 'y') + "…\" is not a time";
        // The leading 1 and the final s give the value the outline of a time, so it has to be
        // refused for what lies between. The quoted part is the 1 and 39 times y.
        QTest::newRow("128 KiB as a glitch") << QStringList{"replay", "c.vcd", "--glitch", "1" + huge + "s"}
                                             << "--glitch: \"1" + QString(39, 'y') + "…\" is not a time";
        QTest::newRow("128 KiB as a sample rate") << QStringList{"replay", "c.vcd", "--samplerate", huge}
                                                  << "not \"" + QString(64, 'y') + "… (131072 bytes)\"";
        QTest::newRow("a terminal title sequence as a sample rate")
            << QStringList{"replay", "c.vcd", "--samplerate", "\x1b]2;x\a"} << "not \"\\e]2;x\\x07\"";
    }
    void badInputWritesNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, told);
        // The bus has the fake hardware's backends and not only the simulated port, because many
        // rows name real hardware. If such an id were accepted by mistake, the write would reach a
        // fake device and be seen in the checks at the end.
        FakeBench bench;
        TestBus bus(bench.backends());
        PortRecorder rec(bus);
        const CliRun run = runCliHere(bus, args);
        // Status 2 stands for input the user has to correct. Failures of the hardware give 1 and
        // an interrupt 130, as the later tests check, so a calling script can tell them apart.
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.starts_with("kld-testbench-cli: "), run.err.c_str());
        QVERIFY2(run.err.find(told.toStdString()) != std::string::npos, run.err.c_str());
        // No control character but the newline may appear in a message. The cast to uint8_t is
        // needed where char is signed: the bytes of characters such as … or — would otherwise be
        // negative and count as below 0x20.
        QVERIFY2(std::none_of(run.err.begin(), run.err.end(), [](char c) { return c != '\n' && uint8_t(c) < 0x20; }),
                 run.err.c_str());
        // A message that repeated one of the arguments of 131072 characters would be far over this
        // limit, while the longest ordinary message stays under it.
        QVERIFY(run.err.size() < 2000);
        QCOMPARE(run.out, std::string());
        // The recorder sees what goes out on the bus, and the checks after it look at the fake
        // devices themselves. A byte sent to a device past the bus would escape the first check
        // but not those.
        QVERIFY(rec.writes.empty());
        QVERIFY(fakePpdev().written.empty());
        QVERIFY(fakePortIo().written.empty());
        QVERIFY(fakeGpio().chips["/dev/gpiochip0"].sets.empty());
    }

    // A script line's bus options and the program's follow the command line's one rule: a driver
    // beyond the count is refused, wherever the driver and the count come from; nothing is written.
    void lineSettingsFollowOneRule_data()
    {
        // The settings come from the program's command line and the line from the script, so the
        // rows cover a driver and a count given in different places. In every row the count that
        // applies is 2 and the driver lies beyond it.
        QTest::addColumn<QStringList>("settings"); // the program's
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("told");
        // The line lowers the count from 4 to 2 but gives no driver, so the program's driver 4
        // still applies and no longer fits. The message says where the 4 came from, since the line
        // itself does not show it.
        QTest::newRow("a line's count under the program's driver")
            << QStringList{"--drivers", "4", "--driver", "4"} << "--drivers 2 write 0x20 0x53"
            << "--driver 4 (the program's) is beyond the 2 drivers this line gives: give --drivers 4 or more, or a "
               "--driver of its own";
        QTest::newRow("a line's driver beyond the program's count")
            << QStringList{"--drivers", "2"} << "--driver 3 write 0x20 0x53"
            << "--driver 3 is beyond the 2 drivers: give --drivers 3 or more";
        // The line's own count of 2 replaces the program's 8. Driver 3 would fit the program's
        // count, but that one no longer applies to this line.
        QTest::newRow("a line's driver beyond its own count")
            << QStringList{"--drivers", "8"} << "--drivers 2 --driver 3 write 0x20 0x53"
            << "--driver 3 is beyond the 2 drivers: give --drivers 3 or more";
    }
    void lineSettingsFollowOneRule()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, line);
        QFETCH(QString, told);
        TestBus bus;
        PortRecorder rec(bus);
        const CliRun run = runCliHere(bus, QStringList{"--simulate"} + settings + QStringList{"run", "-"},
                                      "write 0x20 0x41\n" + line.toStdString() + "\n");
        QCOMPARE(run.status, 2);
        QCOMPARE(run.err, "kld-testbench-cli: (standard input):2: " + told.toStdString() + "\n");
        QVERIFY(rec.writes.empty());
        // The same settings on the command line are refused as well.
        const QStringList words = line.split(' ');
        // Here the settings and the line are simply joined on one command line. In the first row
        // --drivers 4 is followed by --drivers 2, and the later one counts. Only the common part
        // of the message is compared, because the reference to the program's driver makes sense in
        // a script alone.
        const CliRun direct = runCliHere(bus, QStringList{"--simulate"} + settings + words);
        QCOMPARE(direct.status, 2);
        QVERIFY2(direct.err.find("is beyond the 2 drivers") != std::string::npos, direct.err.c_str());
        QVERIFY(rec.writes.empty());
    }

    // `blink` reads a BLINK input, or says there is none: the Linux buses without a BLINK line have
    // no input to read, so status 1 and nothing on stdout, instead of the virtual chips' level
    // passed off as the port's.
    void blinkWithoutABlinkLine()
    {
        // The bench has the I2C bus /dev/i2c-1, so the chosen hardware itself is present and the
        // BLINK line is the only thing lacking. The failure can have no other cause.
        FakeBench bench;
        TestBus bus(bench.backends());
        const CliRun run =
            runCliHere(bus, {"--hardware", "linux-buses:buses:spi=none;i2c=/dev/i2c-1;blink=none", "blink"});
        QCOMPARE(run.status, 1);
        // A level printed here would be taken for a measurement by a script that reads standard
        // output, so the explanation has to go to stderr and nothing else may be printed.
        QCOMPARE(run.out, std::string());
        QVERIFY2(run.err.find("has no BLINK line chosen, so there is no BLINK input to read") != std::string::npos,
                 run.err.c_str());
    }

    // `upload -` reads the font file from standard input: the same writes as the file by name. In a
    // script read from standard input there is none left for it.
    void uploadFromStandardInput()
    {
        // Three pixels spread over the font memory. It has 24 characters of 5 by 7 pixels, 840 in
        // all, so 839 is the last one; a file cut short on its way through standard input would
        // lose it.
        std::string bits(FontLayout::PixelCount, '0');
        bits[3] = bits[300] = bits[839] = '1';
        const QString fontFile = m_dir.filePath("stdin-fonts.txt");
        QVERIFY(writeFontFile(fontFile.toStdString(), bits).ok);
        const std::string text = fontFileText(bits);
        // Filled from the upload by file name, with a recorder and a bus that are gone by the end
        // of the block. The runs below are compared with these writes one by one.
        std::vector<PortWrite> byName;
        {
            TestBus bus;
            PortRecorder rec(bus);
            QCOMPARE(runCliHere(bus, {"--simulate", "upload", fontFile}).status, 0);
            byName = rec.writes;
        }
        // Standard input is once a file and once a pipe. The pipe can only be read from start to
        // end and does not tell its size, yet the upload has to be the same.
        for (const bool piped : {false, true}) {
            TestBus bus;
            PortRecorder rec(bus);
            const CliRun run = runCliHere(bus, {"--simulate", "upload", "-"}, text, nullptr, piped);
            QCOMPARE(run.status, 0);
            QVERIFY(rec.writes == byName);
        }
        TestBus bus;
        PortRecorder rec(bus);
        // `run -` has already taken standard input for the script, so the `upload -` in it would
        // find nothing or swallow the lines that follow. It is refused when the script is checked,
        // before any write.
        const CliRun inScript = runCliHere(bus, {"--simulate", "run", "-"}, "upload -\n");
        QCOMPARE(inScript.status, 2);
        QVERIFY2(inScript.err.find("upload: standard input is read by run -; name the font file") != std::string::npos,
                 inScript.err.c_str());
        QVERIFY(rec.writes.empty());
        // The same bus and recorder serve again. The refused run before this one wrote nothing, so
        // an empty list afterwards speaks for both.
        const CliRun noFont = runCliHere(bus, {"--simulate", "upload", "-"}, "hello\n");
        QCOMPARE(noFont.status, 2);
        QVERIFY(noFont.err.find("standard input holds no font data") != std::string::npos);
        QVERIFY(rec.writes.empty());
    }

    // A script or a font file that is also the recording's file, or the PulseView setup written
    // beside it, is refused before the recording replaces it: the file stays as it was and nothing
    // is written.
    void recordingIsNoInput_data()
    {
        // {file} in the expected message stands for the path, which depends on the temporary
        // folder and is put in by the test.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("name"); // the input's; the recording is both.vcd where it is a .pvs
        QTest::addColumn<QString>("told");
        QTest::newRow("the script") << "run"
                                    << "both.txt"
                                    << "run: {file} is the file --record writes this run's recording to";
        QTest::newRow("the font file") << "upload"
                                       << "both.txt"
                                       << "upload: the font file {file} is the file --record writes this run's "
                                          "recording to";
        // The recording goes to both.vcd, and the program also writes a PulseView setup beside it
        // with the same base name, both.pvs. An input of that name would be overwritten although
        // the --record option never mentions it.
        QTest::newRow("the script, as the recording's setup")
            << "run"
            << "both.pvs"
            << "run: {file} is the PulseView setup --record writes beside this run's recording";
        QTest::newRow("the font file, as the recording's setup")
            << "upload"
            << "both.pvs"
            << "upload: the font file {file} is the PulseView setup --record writes beside this run's recording";
    }
    void recordingIsNoInput()
    {
        QFETCH(QString, command);
        QFETCH(QString, name);
        QFETCH(QString, told);
        const std::string bits(FontLayout::PixelCount, '1');
        const QString path = m_dir.filePath(name);
        // For a .pvs input the recording is the .vcd next to it; otherwise the input and the
        // recording are the same path.
        const QString recording = name.endsWith(".pvs") ? m_dir.filePath("both.vcd") : path;
        // The rows use the same names one after the other. Both files go first, so that nothing
        // from the row before can be the reason for a refusal or be mistaken for this row's input.
        QFile::remove(path);
        QFile::remove(m_dir.filePath("both.vcd"));
        // The input has to be a good one: a font file that cannot be read or a faulty script would
        // be refused for that reason, and the clash with the recording would never be tested.
        QVERIFY(command == "upload" ? writeFontFile(path.toStdString(), bits).ok
                                    : !writeTextFile(m_dir, name, "write 0x20 0x53\n").isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        TestBus bus;
        PortRecorder rec(bus);
        // --force is what makes this dangerous. Without it an existing file would be refused as
        // already there, and the check for an input that is also the output would not be reached.
        const CliRun run = runCliHere(bus, {"--simulate", "--record", recording, "--force", command, path});
        QCOMPARE(run.status, 2);
        // The whole message is compared, not just a part. replace() changes `told` itself, which
        // is harmless as the row's value is not used again.
        QCOMPARE(run.err, "kld-testbench-cli: " + told.replace("{file}", path).toStdString() + "\n");
        QVERIFY(rec.writes.empty());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The content is compared with what was read before the run, so a file emptied and then
        // left, or one replaced by a recording, fails here even though the message was right.
        QCOMPARE(file.readAll(), before);
    }

    // The forms a value may take, options before or after the command, with = or a space, a
    // script line or the command line: each pair puts the same writes on the port.
    void equivalentForms_data()
    {
        // The left side runs as a command line and the right side as a script, and both have to
        // give the same port writes. The right side usually uses the plainest form, so a row shows
        // what its special form means.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("script");
        // Three spellings of one write: the register digit0-plane0 has the address 0x20, and 0x53
        // is 01010011 in bits. `write` takes bare digits as hex, so the 20 here is 0x20.
        QTest::newRow("register by name, address, bare hex and bits")
            << QStringList{"write", "digit0-plane0", "0x53"} << "write 20 01010011";
        QTest::newRow("upper case") << QStringList{"write", "CONFIG", "0XAB"} << "write 4 ab";
        QTest::newRow("value after = or a space")
            << QStringList{"--drivers=3", "--driver=2", "text", "ab"} << "--drivers 3 --driver 2 text ab";
        QTest::newRow("options after the command")
            << QStringList{"--i2c", "--drivers", "2", "--global", "test", "on"} << "test on --global --drivers 2 --i2c";
        // After -- nothing is an option any more. The characters are two hyphens, 0x2d, and an x,
        // 0x78, and they go to the first three digits, whose registers follow one another from
        // 0x20.
        QTest::newRow("-- before a text that starts with --")
            << QStringList{"text", "--", "--x"} << "write 0x20 0x2d\nwrite 0x21 0x2d\nwrite 0x22 0x78";
        QTest::newRow("a plane's digits") << QStringList{"text", "--plane=1", "Z"} << "write digit0-plane1 0x5a";
        // In double quotes a backslash makes the next quote a part of the text. In the row after
        // it the single quotes hold the same character without one.
        QTest::newRow("double quotes, an escaped quote") << QStringList{"text", "a \"b"} << "text \"a \\\"b\"";
        QTest::newRow("single quotes") << QStringList{"text", "a \"b"} << "text 'a \"b' # a comment";
        QTest::newRow("a backslash outside quotes") << QStringList{"text", "a b"} << "text a\\ b";
        QTest::newRow("the simulated port by name") << QStringList{"--hardware", "simulated", "demo"} << "demo";
        // Outside `write` a bare number is decimal, even with a zero in front: 010 is 10 and not
        // 8. 0xF is 15, and 0b10 is driver 2.
        QTest::newRow("numbers in hex and binary")
            << QStringList{"--drivers", "0x2", "--driver=0b10", "intensity", "0xF", "0b1", "010", "0x0"}
            << "--drivers 2 --driver 2 intensity 15 1 10 0";
        // With 0b in front the number of digits is free: 0b100000 is 0x20 and 0b1010011 is 0x53,
        // though it has seven digits. Seven digits without 0b are refused.
        QTest::newRow("a register and its data after 0b")
            << QStringList{"write", "0b100000", "0b1010011"} << "write digit0-plane0 53";
        QTest::newRow("the scan limit and plane after 0b") << QStringList{"scan-limit", "0b1"} << "scan-limit 1";
        QTest::newRow("a byte-order mark, lone CR and CR LF line ends")
            << QStringList{"text", "SIP"} << "\xEF\xBB\xBFwrite 0x20 0x53\rwrite 0x21 0x49\r\nwrite 0x22 0x50";
        QTest::newRow("a CR LF file's blank and comment lines")
            << QStringList{"test", "on"} << "# display test\r\n\r\ntest on\r\n";
    }
    void equivalentForms()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, script);
        // Runs one side on a fresh bus and returns its port writes, or an empty list if the run
        // failed or printed anything on stderr.
        auto writesOf = [](const QStringList &args, const QString &script) {
            TestBus bus;
            PortRecorder rec(bus);
            // A row that names its hardware must not also get --simulate, as the two together
            // could name different hardware. Such a row has to name the simulated port itself.
            const QStringList simulate = args.contains("--hardware") ? QStringList{} : QStringList{"--simulate"};
            const CliRun run = runCliHere(bus, simulate + args, script.toStdString());
            return run.status == 0 && run.err.empty() ? rec.writes : std::vector<PortWrite>{};
        };
        const std::vector<PortWrite> fromArgs = writesOf(args, {});
        // Needed for the comparison to mean something: writesOf gives an empty list for any
        // failure, and two failed runs would be equal.
        QVERIFY(!fromArgs.empty());
        QVERIFY(writesOf({"run", "-"}, script) == fromArgs);
    }

    // `list` names every device the fakes offer, with ids --hardware takes, and opens none of them.
    void listOpensNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("ids");
        // The id is complete, with the clock setting that a user may leave out, as other tests
        // here do. `list` prints what --hardware can take back word for word.
        const QString i2cBus = "linux-buses:buses:spi=none;clock=500000;i2c=/dev/i2c-1;blink=none";
        QTest::newRow("LPT1") << QStringList{"list"}
                              << QStringList{"ppdev:/dev-fake/parport0",
                                             "direct-io:0x378",
                                             "usb-bitbang:FT1ABC/A",
                                             "gpio-lines:/dev/gpiochip0",
                                             i2cBus,
                                             "simulated"};
        // Only the direct I/O address depends on the port. The other devices are offered for LPT1
        // and LPT2 alike.
        QTest::newRow("LPT2") << QStringList{"--port", "lpt2", "list"}
                              << QStringList{"ppdev:/dev-fake/parport0",
                                             "direct-io:0x278",
                                             "usb-bitbang:FT1ABC/A",
                                             "gpio-lines:/dev/gpiochip0",
                                             i2cBus,
                                             "simulated"};
    }
    void listOpensNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, ids);
        FakeBench bench;
        TestBus bus(bench.backends());
        PortRecorder rec(bus);
        const CliRun run = runCliHere(bus, args);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, std::string());
        // The id is the first field of each line, up to the tab, so a script can cut it out. The
        // comparison keeps the order and the count: an extra or a missing line fails.
        QStringList listed;
        for (const std::string &line : linesOf(run.out))
            listed.append(QString::fromStdString(line.substr(0, line.find('\t'))));
        QVERIFY2(listed == ids, run.out.c_str());
        QVERIFY2(run.out.find("USB FT232H FT1ABC") != std::string::npos, run.out.c_str());
        QVERIFY2(run.out.find("GPIO gpiochip0 — pinctrl-bcm2711 — 54 lines") != std::string::npos, run.out.c_str());
        // Looking for devices must not open them, because opening could disturb a device in use.
        // Each fake tells in its own way: the parallel port by the path last opened, the adapter
        // by a counter and the GPIO chip by whether its lines are held.
        QCOMPARE(fakePpdev().openedPath, std::string());
        QVERIFY(fakePortIo().written.empty());
        QCOMPARE(fakeUsb().opened, 0);
        QVERIFY(!fakeGpio().chips["/dev/gpiochip0"].held);
        QVERIFY(rec.writes.empty());
    }

    // What a device names itself (a USB adapter's serial number and product string, programmable in
    // its EEPROM; a USB bridge's I2C adapter name) reaches the terminal with its control characters
    // as escapes, in `list` and in a message naming the device.
    void deviceNamesShownSafely()
    {
        FakeBench bench;
        const FakeUsbDevices usb({"1-3=6014:0900:EV\x1b[2JIL:Evil\x1b]2;pwned\a adapter:ftdi_sio"});
        // Added to the tree before the bus is made and `list` is run. It also leaves the machine
        // with two I2C buses, i2c-1 from the bench and this one.
        bench.busTree.addI2c("i2c-9", "bridge\x1b]2;x\a");
        fakeLinuxBuses().i2c["/dev/i2c-9"] = {};
        // Put together by hand instead of with bench.backends(), because the USB devices have to
        // come from the folder of this test and not from the bench.
        TestBus bus(standardPortBackends(
            fakePortSystems(bench.kernelPorts.root(), "/dev-fake", usb.root(), bench.busTree.trees())));
        const CliRun run = runCliHere(bus, {"list"});
        QCOMPARE(run.status, 0);
        // Counts the characters a terminal would act on. Newline and tab are left out, since
        // `list` uses them between its lines and fields; 0x7F, delete, is counted although it lies
        // above 0x20.
        const auto controls = [](const std::string &text) {
            return std::count_if(text.begin(), text.end(), [](char c) {
                return (uint8_t(c) < 0x20 && c != '\n' && c != '\t') || uint8_t(c) == 0x7F;
            });
        };
        QVERIFY2(controls(run.out) == 0, run.out.c_str());
        QVERIFY2(run.out.find("Evil\\e]2;pwned\\x07 adapter") != std::string::npos, run.out.c_str());
        QVERIFY2(run.out.find("bridge\\e]2;x\\x07") != std::string::npos, run.out.c_str());
        // The backend is named without a device, which is refused as bad input with status 2. The
        // message must not bring back the raw characters that the listing has escaped.
        const CliRun refused = runCliHere(bus, {"--hardware", "linux-buses", "write", "0", "0"});
        QCOMPARE(refused.status, 2);
        QVERIFY2(controls(refused.err) == 0, refused.err.c_str());
    }

    // Every id `list` prints serves every command through its backend: the device takes exactly
    // the writes the virtual chips see, and `blink` reads the port's BLINK input.
    void commandsReachTheHardware_data()
    {
        // The second column is the beginning of the device's name as `blink` prints it. It shows
        // that the level was read through the backend the id names.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("backend");
        QTest::newRow("parallel port") << "ppdev:/dev-fake/parport0"
                                       << "ppdev /dev-fake/parport0";
        QTest::newRow("direct I/O") << "direct-io:0x378"
                                    << "direct I/O";
        QTest::newRow("USB adapter") << "usb-bitbang:FT1ABC/A"
                                     << "USB FT232H FT1ABC";
        QTest::newRow("GPIO lines") << "gpio-lines:/dev/gpiochip0"
                                    << "GPIO gpiochip0";
        QTest::newRow("GPIO lines with their settings")
            << "gpio-lines:/dev/gpiochip0:lines=17,27,22,23,24,25;i2c=transistor"
            << "GPIO gpiochip0";
        QTest::newRow("GPIO lines as an earlier version named them")
            << "gpio-lines:chip=/dev/gpiochip0;lines=17,27,22,23,24,25;i2c=transistor"
            << "GPIO gpiochip0";
        // Nothing is saved and no hardware is named. The bench offers every kind of device, and
        // the parallel port is the one taken.
        QTest::newRow("the automatic choice: the parallel port") << "automatic"
                                                                 << "ppdev /dev-fake/parport0";
    }
    void commandsReachTheHardware()
    {
        QFETCH(QString, id);
        QFETCH(QString, backend);
        const QString fontFile = m_dir.filePath("reach.txt");
        std::string bits(FontLayout::PixelCount, '0');
        // A few pixels are enough, as an upload sends the whole font memory either way. Were all
        // pixels dark, writes that got lost or mixed up would be harder to tell from right ones.
        bits[10] = bits[400] = '1';
        QVERIFY(writeFontFile(fontFile.toStdString(), bits).ok);
        FakeBench bench;
        TestBus bus(bench.backends());
        PortRecorder rec(bus);
        // One script with a use of nearly every command, so that a single run covers them. It also
        // changes from one chip to all with --global and, in its last line, from SPI to I2C, all
        // on the same open device.
        const std::string script = "write digit0-plane0 0x53\ntext SIPs\nconfig --normal --blink-enable\n"
                                   "intensity 1 2 3 4\nscan-limit 1\ntest on\ntest off\nupload "
                                   + fontFile.toStdString() + "\n--global upload " + fontFile.toStdString()
                                   + "\ndemo\nstream --passes 3\nblink\n--i2c --driver 2 text ok\n";
        const CliRun run = runCliHere(bus, {"--hardware", id, "--drivers", "2", "run", "-"}, script);
        QVERIFY2(run.status == 0, run.err.c_str());
        QCOMPARE(run.err, std::string());
        // `blink` is the only command in the script that prints, so its line is the whole start of
        // the output. The fakes give a high level.
        QVERIFY2(run.out.starts_with("high (the port's BLINK input, " + backend.toStdString()), run.out.c_str());
        // The backend's id is the part before the first colon. "automatic" has no backend of its
        // own in the id, and here it stands for the parallel port.
        const std::string factory = id == "automatic" ? "ppdev" : id.section(':', 0, 0).toStdString();
        // Two uploads make thousands of port writes. The floor rules out that the comparison below
        // holds only because both lists are short or empty.
        QVERIFY(rec.values().size() > 8000);
        // The bus's record and the bytes in the device are compared one by one, so a byte left
        // out, doubled, reordered or added by the backend shows up.
        QCOMPARE(received(factory), rec.values());
    }

    // On the Linux buses a chip that does not acknowledge is told once on stderr, after the run has
    // gone on to its end, and the status is 1; so is a chip type written to whose bus is "none":
    // its writes reached no hardware.
    void busNoticesAreTold_data()
    {
        // `absent` holds the I2C addresses that do not acknowledge. Driver 1 is at 0x50 and driver
        // 2 at 0x51.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QList<int>>("absent");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("told");
        // No clock is given, so the backend uses its default. With spi=none only the I2C chip type
        // has a bus.
        const QStringList i2c{"--hardware", "linux-buses:buses:spi=none;i2c=/dev/i2c-1;blink=none", "--i2c",
                              "--drivers", "2"};
        QTest::newRow("every chip answers")
            << i2c + QStringList{"--global", "write", "0x20", "0x41"} << QList<int>{} << 0 << "";
        QTest::newRow("driver 2 does not answer")
            << i2c + QStringList{"--global", "write", "0x20", "0x41"} << QList<int>{0x51} << 1
            << "kld-testbench-cli: /dev/i2c-1: no chip answered at 0x51 (driver 2) — check its address pins, "
               "power and wiring (1 write so far).\n";
        // The script writes to driver 1 in its first and third lines and to driver 2 in its
        // second, which explains 2 writes for 0x50 and 1 for 0x51. The totals also prove that the
        // script went on after the first failure and that each chip is named once, at the end.
        QTest::newRow("a script goes on to its end")
            << i2c + QStringList{"run", "-"} << QList<int>{0x50, 0x51} << 1
            << "kld-testbench-cli: /dev/i2c-1: no chip answered at 0x50 (driver 1) — check its address pins, "
               "power and wiring (2 writes so far).\n"
               "/dev/i2c-1: no chip answered at 0x51 (driver 2) — check its address pins, power and wiring "
               "(1 write so far).\n";
        // No --i2c is given, so the write is for the SPI chips, and their bus is "none". The run
        // is carried out on the virtual chips, but the status is 1 so that it is not taken for a
        // write that reached hardware.
        QTest::newRow("SPI written, no SPI device chosen")
            << QStringList{"--hardware", "linux-buses:buses:spi=none;i2c=/dev/i2c-1;blink=none", "write", "0x20",
                           "0x41"}
            << QList<int>{} << 1
            << "kld-testbench-cli: KLD7140 (SPI): no SPI device chosen — its writes reach the virtual chips only.\n";
    }
    void busNoticesAreTold()
    {
        QFETCH(QStringList, args);
        QFETCH(QList<int>, absent);
        QFETCH(int, status);
        QFETCH(QString, told);
        FakeBench bench;
        // Comes after the bench is made, as its constructor resets the I2C device and would clear
        // the addresses again.
        for (int address : absent)
            fakeLinuxBuses().i2c["/dev/i2c-1"].absent.insert(address);
        TestBus bus(bench.backends());
        PortRecorder rec(bus);
        // The script is handed over in every row, but only a row with `run -` reads it.
        const CliRun run = runCliHere(bus, args, "write 0x20 0x41\n--driver 2 write 0x21 0x42\nwrite 0x22 0x43\n");
        QCOMPARE(QString::fromStdString(run.err), told);
        QCOMPARE(run.status, status);
        // Every write went out, answered or not.
        QVERIFY(!rec.writes.empty());
        const size_t sent = fakeLinuxBuses().i2c["/dev/i2c-1"].transactions.size();
        // The count of I2C transactions at the device: 3 for the script's three lines, 2 where
        // --global sends one write to each of two drivers, and 0 for SPI. Failed ones count too,
        // so no write was held back after a chip did not answer.
        QCOMPARE(sent, args.contains("--i2c") ? size_t(args.contains("run") ? 3 : 2) : size_t(0));
    }

    // A chosen device that is not there: status 1, the window's reason in the command line's words,
    // and nothing written anywhere, not even to the simulated port. Where the automatic choice found
    // nothing (the first run on a computer without a parallel port), where to look is said too.
    void missingHardwareIsTold_data()
    {
        // The first four columns set up the run. The last two give the same choice as an id and an
        // address, for asking the window's port chooser about it.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("savedFor"); // the port a choice is saved for, if any
        QTest::addColumn<QString>("savedBackend");
        QTest::addColumn<QString>("savedDevice");
        QTest::addColumn<int>("base");
        QTest::addColumn<QString>("selection"); // as an id
        QTest::newRow("USB adapter not plugged in") << QStringList{"--hardware", "usb-bitbang:FT9XYZ/A"} << ""
                                                    << ""
                                                    << "" << 0x378 << "usb-bitbang:FT9XYZ/A";
        QTest::newRow("GPIO chip not there") << QStringList{"--hardware", "gpio-lines:/dev/gpiochip7"} << ""
                                             << ""
                                             << "" << 0x378 << "gpio-lines:/dev/gpiochip7";
        // Nothing on the command line names the hardware. The choice comes from the saved file,
        // and the entry for 0x278 has to be the one that --port lpt2 finds.
        QTest::newRow("saved GPIO chip not there, LPT2") << QStringList{"--port", "lpt2"} << "0x278"
                                                         << "gpio-lines"
                                                         << "/dev/gpiochip7" << 0x278 << "gpio-lines:/dev/gpiochip7";
        QTest::newRow("saved USB adapter not plugged in") << QStringList{} << "0x378"
                                                          << "usb-bitbang"
                                                          << "FT9XYZ/A" << 0x378 << "usb-bitbang:FT9XYZ/A";
        // The fake kernel has one parallel port, at 0x378, and the test takes away the I/O ports,
        // so nothing is left at 0x278 for the automatic choice. The port's name is in capitals
        // here and still accepted.
        QTest::newRow("no parallel port at LPT2") << QStringList{"--port", "LPT2"} << ""
                                                  << ""
                                                  << "" << 0x278 << "automatic";
        // The backend is named without a device. Although the bench has the adapter FT1ABC, this
        // ends in a fault and the adapter gets no data.
        QTest::newRow("an adapter only when chosen") << QStringList{"--hardware", "usb-bitbang"} << ""
                                                     << ""
                                                     << "" << 0x378 << "usb-bitbang";
    }
    void missingHardwareIsTold()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, savedFor);
        QFETCH(QString, savedBackend);
        QFETCH(QString, savedDevice);
        QFETCH(int, base);
        QFETCH(QString, selection);
        FakeBench bench;
        fakePortIo() = {}; // no I/O ports either: the automatic choice finds nothing
        // For rows without a saved choice the three values are empty, and the call only clears the
        // file.
        QVERIFY(saveChoice(savedFor, savedBackend, savedDevice));

        // What the window's port chooser finds for the same choice.
        std::string error;
        // The expected reason is taken from the port chooser and not written out here. The command
        // line and the window are thereby held to the same finding, whatever its text.
        PortChooser window(bench.backends());
        const std::optional<PortSelection> chosen = selectionFromId(selection.toStdString(), window, error);
        QVERIFY(chosen);
        window.select(base, *chosen);
        // A row that unexpectedly found its hardware would have no fault to compare with, so that
        // is checked before the fault is used.
        QVERIFY(window.choice(base) && window.choice(base)->fault.failed());
        const PortFault fault = window.choice(base)->fault;
        // Clears what the chooser may have left in the fake adapter, so the check for transfers at
        // the end is about the command line's run only.
        fakeUsb() = {};

        TestBus bus(bench.backends());
        PortRecorder rec(bus);
        const CliRun run = runCliHere(bus, args + QStringList{"write", "0x20", "0x53"});
        QCOMPARE(run.status, 1);
        // The hint at `list` and --simulate is added only for the automatic choice. Where the user
        // or the saved file named a device, the reason itself already says which one to look for.
        const std::string where = selection == "automatic" ? " `kld-testbench-cli list` shows the hardware there is, "
                                                             "to name with --hardware ID; --simulate writes to the "
                                                             "simulated port."
                                                           : "";
        // The fault is the window's, but its text is made with the command line's words for what
        // to do next, since there is no dialog to point to.
        QCOMPARE(run.err, "kld-testbench-cli: " + portFaultText(fault, ActionWords::commandLine()) + where + "\n");
        QCOMPARE(run.out, std::string());
        QVERIFY(rec.writes.empty());
        QVERIFY(fakeUsb().transfers.empty());
        QVERIFY(fakeGpio().chips["/dev/gpiochip0"].sets.empty());
    }

    // The hardware saved with the window's Hardware… dialog serves --port; a saved simulated port is
    // refused, unless asked for by --simulate.
    void savedChoiceServes()
    {
        FakeBench bench;
        // Saved for LPT2 only, so the first run also shows that the address of --port selects the
        // entry.
        QVERIFY(saveChoice("0x278", "gpio-lines", "/dev/gpiochip0"));
        {
            TestBus bus(bench.backends());
            PortRecorder rec(bus);
            const CliRun run = runCliHere(bus, {"--port", "lpt2", "write", "0x20", "0x53"});
            QCOMPARE(run.status, 0);
            // One register write to one SPI chip takes 35 port writes. Several tests count in this
            // unit.
            QCOMPARE(rec.values().size(), size_t(35));
            QCOMPARE(fakeGpio().chips["/dev/gpiochip0"].sets, rec.values());
            for (const PortWrite &w : rec.writes)
                QCOMPARE(w.address, 0x278);
        }
        // saveChoice replaces the file, so the choice for LPT2 is gone and LPT1 has the only
        // entry.
        QVERIFY(saveChoice("0x378", "simulated", ""));
        TestBus bus(bench.backends());
        PortRecorder rec(bus);
        const CliRun refused = runCliHere(bus, {"write", "0x20", "0x53"});
        // The simulated port exists and would take the write. It is refused because a user who set
        // it in the window and forgot would believe that the chips had been written.
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.find("LPT1 is set to the simulated port") != std::string::npos, refused.err.c_str());
        QVERIFY(rec.writes.empty());
        QCOMPARE(runCliHere(bus, {"--simulate", "write", "0x20", "0x53"}).status, 0);
        // The refused run added nothing, so these 35 writes are those of the run with --simulate,
        // which does not depend on the saved choice.
        QCOMPARE(rec.writes.size(), size_t(35));
    }

    // A saved choice that cannot be read stops the command line, with the window's words and nothing
    // written — no fall back to the automatic choice —; --hardware names the hardware without it.
    void unreadableSavedChoiceStops_data()
    {
        QTest::addColumn<QByteArray>("file"); // the saved choices' file; empty: a named pipe there
        QTest::addColumn<QString>("told");
        // The beginning of a good entry for LPT1 in the settings file's own format. Rows add a
        // faulty device or settings value, so exactly one value is wrong and the message has to
        // name it.
        const QByteArray gpio = "[ports]\n0x378\\backend=gpio-lines\n";
        QTest::newRow("a GPIO chip out of shape") << gpio + "0x378\\device=../../../../etc/passwd\n"
                                                  << "(its device value is out of shape), so nothing is written";
        QTest::newRow("GPIO lines out of shape") << gpio + "0x378\\device=/dev/gpiochip0\n0x378\\settings=lines=1;2\n"
                                                 << "(its settings value is out of shape), so nothing is written";
        QTest::newRow("direct I/O at an address not ours")
            << QByteArray("[ports]\n0x378\\backend=direct-io\n0x378\\device=0x80\n")
            << "(its device value is out of shape), so nothing is written";
        QTest::newRow("a value too long") << gpio + "0x378\\device=" + QByteArray(300, 'a') + "\n"
                                          << "(its device value is 300 characters long), so nothing is written";
        // One byte more than the limit, which the message gives as 65537, so the limit itself is
        // 65536 bytes. The content is comment characters: the size alone has to be the reason.
        QTest::newRow("the file too large")
            << QByteArray(SavedChoices::MaxFileBytes + 1, '#')
            << "is 65537 bytes, more than saved choices ever take — it is neither read nor written over, and nothing "
               "is written. Name the hardware with the --hardware option.";
        QTest::newRow("the file a named pipe") << QByteArray() << "named pipe";
    }
    void unreadableSavedChoiceStops()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, told);
        FakeBench bench;
        const QString path = QString::fromStdString(SavedChoices::defaultPath());
        // The folder may not exist yet if nothing has been saved before, and neither the pipe nor
        // the file could be made without it.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile::remove(path);
        if (file.isEmpty()) {
            // An ordinary open of a named pipe for reading waits until someone writes to it.
            // Nobody does here, so a program that opened the path without looking at its kind
            // would hang, and the test with it.
            QCOMPARE(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
        } else {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
        }

        TestBus bus(bench.backends());
        PortRecorder rec(bus);
        const CliRun run = runCliHere(bus, {"write", "0x20", "0x53"});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.starts_with("kld-testbench-cli: the saved choice for LPT1 could not be read"),
                 run.err.c_str());
        QVERIFY2(run.err.find(told.toStdString()) != std::string::npos, run.err.c_str());
        QCOMPARE(run.out, std::string());
        QVERIFY(rec.writes.empty());
        // The bench has a working parallel port that the automatic choice would take. Empty lists
        // here prove that the program did not fall back on it after failing to read the saved
        // choice.
        QVERIFY(fakePpdev().written.empty());
        QVERIFY(fakePortIo().written.empty());
        QVERIFY(fakeGpio().chips["/dev/gpiochip0"].sets.empty());

        // The faulty file is still in place. Naming the hardware succeeds, so the way out that the
        // message offers does work.
        QCOMPARE(runCliHere(bus, {"--hardware", "simulated", "write", "0x20", "0x53"}).status, 0);
        QCOMPARE(rec.writes.size(), size_t(35));
        // Takes the file or the pipe away at the end of the row. When a check fails, the test
        // returns before this line, and init() clears the path before the next row.
        QFile::remove(path);
    }

    // A port that stops serving while in use: status 1, the reason in plain words, and nothing more
    // is sent — the stream ends, the script's later lines never run.
    void portLostWhileWriting_data()
    {
        // `where` is the place the message names: nothing for a command given directly, the
        // script's name and line for a command in a script.
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("where");
        QTest::newRow("a stream") << QStringList{"stream", "--passes", "1000"} << ""
                                  << "";
        QTest::newRow("a script's second line")
            << QStringList{"run", "-"} << "write 0x20 0x53\nstream --passes 1000\nshow\n"
            << "(standard input):2: ";
    }
    void portLostWhileWriting()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, script);
        QFETCH(QString, where);
        RecordingPorts ports;
        // 35 * 3 + 10 is 115, which is no multiple of 35, so the port goes away in the middle of a
        // register write and not between two.
        ports.writesBeforeLoss = 35 * 3 + 10; // lost inside the third pass (or the second after the write)
        PortBackendFactories list;
        list.push_back(recordingBackend(ports));
        TestBus bus(std::move(list));
        PortRecorder rec(bus);
        // The stream is asked for 1000 passes, far more than the port will serve, so it can end
        // early only because the loss was noticed.
        const CliRun run = runCliHere(bus, QStringList{"--hardware", "recording"} + command, script.toStdString());
        QCOMPARE(run.status, 1);
        QCOMPARE(run.err, "kld-testbench-cli: " + where.toStdString()
                              + "recording port: stopped answering (unplugged) — was it unplugged? Plug it in and "
                                "run the command again. Stopped; the writes after the loss reached only the "
                                "virtual chips.\n");
        // In the script row this is the proof that the third line, `show`, did not run.
        QCOMPARE(run.out, std::string());
        // The pass the loss fell in ends on the simulated port; no pass follows it.
        QVERIFY(rec.writes.size() <= 35 * 4);
    }

    // Ctrl-C (or TERM, HUP) ends a stream at the next pass, a script before its next line, and a
    // font upload or the demonstration pattern before their next register write: the one under way
    // finishes whole, no other starts. Status 130.
    void interruptStops_data()
    {
        // The last column is the exact number of port writes expected. It equals `after` in the
        // rows that were interrupted on the way, so the write that was under way is complete and
        // nothing follows it.
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("after"); // writes before the interrupt; -1: before the start
        QTest::addColumn<QString>("told");
        QTest::addColumn<int>("writes");
        // The largest number of passes that is accepted, so the run ends by the interrupt or
        // practically not at all. 350 writes are ten times 35, and the stream stops right there.
        QTest::newRow("a stream") << QStringList{"stream", "--passes", "2147483647"} << "" << 350 << "interrupted"
                                  << 350;
        QTest::newRow("a long stream") << QStringList{"stream", "--seconds", "86400"} << "" << 35 << "interrupted"
                                       << 35;
        QTest::newRow("a script, before its next line")
            << QStringList{"run", "-"} << "write 0x20 0x53\nwrite 0x21 0x54\nwrite 0x22 0x55\n"
            << 35 << "(standard input):1: interrupted" << 35;
        // The interrupt is set before the run begins. If it were looked at only after a line, the
        // script would first sleep for 86400000 milliseconds, a whole day.
        QTest::newRow("a script that has not begun") << QStringList{"run", "-"} << "sleep 86400000\nwrite 0x20 0x53\n"
                                                     << -1 << "interrupted" << 0;
        QTest::newRow("an upload, between two register writes")
            << QStringList{"upload", "{fontfile}"} << "" << 35 * 3 << "interrupted" << 35 * 3;
        // The first step of the pattern takes 67 port writes, and the interrupt arrives with the
        // last of them.
        QTest::newRow("the demonstration pattern, after its first write")
            << QStringList{"demo"} << "" << 67 << "interrupted" << 67;
    }
    void interruptStops()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, script);
        QFETCH(int, after);
        QFETCH(QString, told);
        QFETCH(int, writes);
        const QString fontFile = m_dir.filePath("interrupted.txt");
        QVERIFY(writeFontFile(fontFile.toStdString(), std::string(FontLayout::PixelCount, '1')).ok);
        // The table is filled without knowing the path of the font file, so the rows hold a
        // placeholder that is replaced here.
        command.replaceInStrings("{fontfile}", fontFile);
        // Stands in for the signal: the program looks at this flag, whoever sets it. For -1 it is
        // true from the start.
        std::atomic<bool> interrupted{after < 0};
        TestBus bus;
        PortRecorder rec(bus);
        // Sets the flag when the bus has made the given number of writes. With -1 the count
        // becomes 1, as a negative number turned into size_t would be huge; the value has no
        // effect there, because no write is made.
        SetAfterWrites stop(bus.access(), size_t(std::max(after, 1)), interrupted);
        const CliRun run = runCliHere(bus, QStringList{"--simulate"} + command, script.toStdString(), &interrupted);
        // 130 is the shell's usual status for a program ended by Ctrl-C: 128 plus 2, the number of
        // SIGINT.
        QCOMPARE(run.status, 130);
        QCOMPARE(run.err, "kld-testbench-cli: " + told.toStdString() + "\n");
        QCOMPARE(int(rec.writes.size()), writes);
    }

    // --record never replaces a file that is there, unless --force says so; what it writes is a
    // whole recording of the invocation's writes.
    void recordingKeepsAFileThere()
    {
        const QString path = m_dir.filePath("kept.vcd");
        // Not a recording in any format, so the comparison after the refused run is with a content
        // the program could not have produced itself.
        const QByteArray earlier = "an earlier recording\n";
        QVERIFY(!writeTextFile(m_dir, "kept.vcd", earlier).isEmpty());
        TestBus bus;
        PortRecorder rec(bus);
        const CliRun refused = runCliHere(bus, {"--simulate", "--record", path, "write", "0x20", "0x53"});
        QCOMPARE(refused.status, 2);
        QCOMPARE(refused.err,
                 "kld-testbench-cli: " + path.toStdString() + " already exists; give --force to replace it.\n");
        // The target is checked before the command runs. Otherwise the chips would have been
        // written without the recording the user asked for.
        QVERIFY(rec.writes.empty());
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), earlier);
        // Closed so that the same object can be opened again after the second run and read the new
        // content from the start.
        kept.close();

        const CliRun forced = runCliHere(bus, {"--simulate", "--record", path, "--force", "write", "0x20", "0x53"});
        QCOMPARE(forced.status, 0);
        QCOMPARE(forced.err, std::string());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QByteArray recording = kept.readAll();
        // The refused run before this one made no writes, and the 35 are the one register write of
        // this run. With the end of the VCD header checked as well, the file is a recording with
        // its header and its summary, and not a part of one.
        QVERIFY(recording.contains("Summary: 35 port writes, 0 lost"));
        QVERIFY(recording.contains("$enddefinitions $end"));
    }
};

// Lets a common main run this class beside others, with the arguments passed on to Qt Test, so
// single tests can be chosen by name. The result is the number of failed tests, 0 when all passed.
// Qt's parts that the program uses need an application object where they rely on one, and that is
// the caller's to provide.
int runCliProgramTests(int argc, char **argv)
{
    TestCliProgram tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_cli_program.moc"
