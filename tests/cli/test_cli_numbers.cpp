// The command line's numbers and the text of its messages, as pure functions: the forms each takes
// and refuses, and user input made safe for a terminal.
#include "cli/message_text.h"
#include "cli/numbers.h"

#include <QtTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<long long>)

class TestCliNumbers : public QObject
{
    Q_OBJECT

private slots:
    // Decimal, 0x and 0b everywhere; bounds checked without overflowing on long input.
    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<long long>("low");
        QTest::addColumn<long long>("high");
        QTest::addColumn<std::optional<long long>>("value");
        const std::optional<long long> none;
        QTest::newRow("decimal") << "15" << 0LL << 15LL << std::optional<long long>(15);
        QTest::newRow("leading zeros are decimal") << "010" << 0LL << 15LL << std::optional<long long>(10);
        QTest::newRow("hex") << "0x0F" << 0LL << 15LL << std::optional<long long>(15);
        QTest::newRow("hex, upper case") << "0XA" << 0LL << 15LL << std::optional<long long>(10);
        QTest::newRow("binary") << "0b1111" << 0LL << 15LL << std::optional<long long>(15);
        QTest::newRow("above the range") << "16" << 0LL << 15LL << none;
        QTest::newRow("below the range") << "0" << 1LL << 16LL << none;
        QTest::newRow("negative") << "-1" << 0LL << 15LL << none;
        QTest::newRow("a sign") << "+1" << 0LL << 15LL << none;
        QTest::newRow("hex digits without 0x") << "F" << 0LL << 15LL << none;
        QTest::newRow("a binary digit beyond 1") << "0b102" << 0LL << 15LL << none;
        QTest::newRow("the prefix alone") << "0x" << 0LL << 15LL << none;
        QTest::newRow("empty") << "" << 0LL << 15LL << none;
        QTest::newRow("blanks") << " 1" << 0LL << 15LL << none;
        QTest::newRow("40 digits") << QString(40, '9') << 0LL << 2147483647LL << none;
        QTest::newRow("the largest pass count")
            << "0x7FFFFFFF" << 1LL << 2147483647LL << std::optional<long long>(2147483647);
    }
    void wholeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(long long, low);
        QFETCH(long long, high);
        QFETCH(std::optional<long long>, value);
        QCOMPARE(wholeNumber(text.toStdString(), low, high), value);
    }

    // The panel's byte forms in `write`: 1 or 2 hex digits (0x optional), exactly eight bits, or 0b
    // and up to eight bits; "10" is hex and "00000010" binary, as on the panel; nothing else.
    void panelBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value"); // -1: refused
        QTest::newRow("two hex digits") << "53" << 0x53;
        QTest::newRow("one hex digit") << "a" << 0x0A;
        QTest::newRow("10 is hex") << "10" << 0x10;
        QTest::newRow("0x") << "0x53" << 0x53;
        QTest::newRow("0x, one digit") << "0xF" << 0x0F;
        QTest::newRow("eight bits") << "01010011" << 0x53;
        QTest::newRow("00000010 is binary") << "00000010" << 2;
        QTest::newRow("0b and eight bits") << "0b01010011" << 0x53;
        QTest::newRow("0b and fewer bits") << "0b101" << 5;
        QTest::newRow("three digits") << "010" << -1;
        QTest::newRow("0x and three digits") << "0x053" << -1;
        QTest::newRow("beyond a byte") << "0x100" << -1;
        QTest::newRow("decimal 256") << "256" << -1;
        QTest::newRow("seven bits") << "0101010" << -1;
        QTest::newRow("nine bits after 0b") << "0b101010101" << -1;
        QTest::newRow("not hex") << "0xG1" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void panelBytes()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        const std::optional<unsigned> read = panelByte(text.toStdString());
        QCOMPARE(read ? int(*read) : -1, value);
    }

    // `sleep`: a bare number is milliseconds; a unit may follow; at most a day.
    void sleepTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<long long>("ms"); // -1: refused
        QTest::newRow("milliseconds") << "500" << 500LL;
        QTest::newRow("ms") << "500ms" << 500LL;
        QTest::newRow("s") << "2s" << 2000LL;
        QTest::newRow("a decimal with s") << "1.5s" << 1500LL;
        QTest::newRow("a decimal with ms, rounded") << "0.6ms" << 1LL;
        QTest::newRow("hex milliseconds") << "0x10" << 16LL;
        QTest::newRow("a day") << "86400s" << 86'400'000LL;
        QTest::newRow("beyond a day") << "86401s" << -1LL;
        QTest::newRow("a decimal without a unit") << "1.5" << -1LL;
        QTest::newRow("another unit") << "1h" << -1LL;
        QTest::newRow("a unit alone") << "s" << -1LL;
        QTest::newRow("negative") << "-1s" << -1LL;
        QTest::newRow("not a number") << "infs" << -1LL;
    }
    void sleepTimes()
    {
        QFETCH(QString, text);
        QFETCH(long long, ms);
        const std::optional<long long> read = milliseconds(text.toStdString(), 86'400'000);
        QCOMPARE(read ? *read : -1LL, ms);
    }

    // Messages show what the user typed without letting it steer the terminal: control characters,
    // C1 controls and bytes that are not UTF-8 as escapes, backslashes doubled, letters of any
    // script as they are, and long input cut after 64 characters with its length.
    void inputInMessages_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("plain") << QByteArray("intensity10") << QByteArray("\"intensity10\"");
        QTest::newRow("a terminal title sequence") << QByteArray("\x1b]2;x\a") << QByteArray("\"\\e]2;x\\x07\"");
        QTest::newRow("line ends and tabs") << QByteArray("a\nb\r\tc") << QByteArray("\"a\\nb\\r\\tc\"");
        QTest::newRow("a backslash") << QByteArray("a\\e") << QByteArray("\"a\\\\e\"");
        QTest::newRow("DEL") << QByteArray("\x7f") << QByteArray("\"\\x7f\"");
        QTest::newRow("a C1 control (CSI)") << QByteArray("\xc2\x9b"
                                                          "2J")
                                            << QByteArray("\"\\x9b2J\"");
        QTest::newRow("bytes that are not UTF-8") << QByteArray("\xff\xc3") << QByteArray("\"\\xff\\xc3\"");
        QTest::newRow("an overlong slash") << QByteArray("\xc0\xaf") << QByteArray("\"\\xc0\\xaf\"");
        QTest::newRow("letters beyond ASCII") << QByteArray("éé—€") << QByteArray("\"éé—€\"");
        QTest::newRow("64 characters, whole") << QByteArray(64, 'a') << "\"" + QByteArray(64, 'a') + "\"";
        QTest::newRow("128 KiB, cut") << QByteArray(131072, 'a') << "\"" + QByteArray(64, 'a') + "… (131072 bytes)\"";
        QTest::newRow("cut by characters, not bytes")
            << QByteArray(70, 'a').replace(0, 2, "é") << "\"é" + QByteArray(63, 'a') + "… (70 bytes)\"";
    }
    void inputInMessages()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, shown);
        QCOMPARE(QByteArray::fromStdString(quote(input.toStdString())), shown);
    }

    // `text` counts characters, not bytes.
    void characterCounts()
    {
        QCOMPARE(characterCount("SIPs"), size_t(4));
        QCOMPARE(characterCount("ééé"), size_t(3));
        QCOMPARE(characterCount("€"), size_t(1));
        QCOMPARE(characterCount("\xff\xfe"), size_t(2));
        QCOMPARE(characterCount(""), size_t(0));
    }
};

int runCliNumbersTests(int argc, char **argv)
{
    TestCliNumbers tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_cli_numbers.moc"
