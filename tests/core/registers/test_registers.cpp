// Hex and bit-text conversions, the register table's look-ups and the data composed for the panel's rows.
#include "core/registers/bit_strings.h"
#include "core/registers/hex_text.h"
#include "core/registers/register_map.h"
#include "core/registers/register_values.h"

#include <QtTest>

// Checks the text conversions between hex and eight-character bit strings, the values composed for
// register writes, and the look-ups in the register table. Qt Test runs each private slot. Where a
// slot has a partner ending in _data, that partner first fills a table, and the slot then runs
// once per row, fetching the columns by the names and types they were added with. The slots share
// no state, so their order does not matter.
class TestRegisters : public QObject
{
    Q_OBJECT

private slots:
    // Reading stops at the first character that is no hex digit and keeps what came before: "1G"
    // gives 1, while "G1" and " F" give 0. A value too big for a byte is held at the top, so "100"
    // (256) gives eight ones, not its low byte.
    void parseBin_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("bits");
        const char *rows[][2] = {{"", "00000000"},         {"0", "00000000"},  {"5", "00000101"},  {"F", "00001111"},
                                 {"f", "00001111"},        {"0F", "00001111"}, {"53", "01010011"}, {"80", "10000000"},
                                 {"A5", "10100101"},       {"a5", "10100101"}, {"7f", "01111111"}, {"FF", "11111111"},
                                 {"G", "00000000"},        {"1G", "00000001"}, {"G1", "00000000"}, {" F", "00000000"},
                                 {"\xc3\xa9", "00000000"}, {"100", "11111111"}};
        // The input doubles as the row's name; the empty input needs a name of its own to be
        // recognisable in the output.
        for (const auto &row : rows)
            QTest::newRow(row[0][0] ? row[0] : "empty") << QString::fromUtf8(row[0]) << QString(row[1]);
    }
    void parseBin()
    {
        QFETCH(QString, hex);
        QFETCH(QString, bits);
        QCOMPARE(QString::fromStdString(ParseBin(hex.toStdString())), bits);
    }

    // Characters count from the left, the first being worth 0x80, so short text is filled up on
    // the right: "101" gives A0, not 05. Anything but '1' counts as 0, and a ninth character is
    // ignored: "000000011" gives 01.
    void binToHex_data()
    {
        QTest::addColumn<QString>("bits");
        QTest::addColumn<QString>("hex");
        const char *rows[][2] = {{"", "00"},          {"00000000", "00"},  {"00000001", "01"}, {"00001111", "0F"},
                                 {"00010000", "10"},  {"01010011", "53"},  {"10100101", "A5"}, {"11111111", "FF"},
                                 {"1", "80"},         {"10", "80"},        {"01", "40"},       {"101", "A0"},
                                 {"0000001", "02"},   {"00000002", "00"},  {"1x1x1x1x", "AA"}, {"000000001", "00"},
                                 {"000000011", "01"}, {"111111111", "FF"}, {"1?1", "A0"},      {" 1111111", "7F"}};
        for (const auto &row : rows)
            QTest::newRow(row[0][0] ? row[0] : "empty") << QString::fromUtf8(row[0]) << QString(row[1]);
    }
    void binToHex()
    {
        QFETCH(QString, bits);
        QFETCH(QString, hex);
        QCOMPARE(QString::fromStdString(BinToHex(bits.toStdString())), hex);
    }

    void roundTripsForEveryByte()
    {
        for (int v = 0; v < 256; ++v) {
            const std::string hex = QString::asprintf("%02X", v).toStdString();
            const std::string bits = ParseBin(hex);
            QCOMPARE(bits.size(), size_t(8));
            QCOMPARE(BinToHex(bits), hex);
            QCOMPARE(ParseBin(BinToHex(bits)), bits);
            // Read back independently of BinToHex: two conversions wrong in matching ways, say
            // with the bit order reversed in both, would still pass the round trips above.
            QCOMPARE(std::stoi(bits, nullptr, 2), v);
        }
    }

    // The digit count is a minimum: 5 at two digits becomes "05", but 0x378 keeps all three.
    void hexText_data()
    {
        QTest::addColumn<uint>("value");
        QTest::addColumn<int>("minDigits");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero, one digit") << 0u << 1 << "0";
        QTest::newRow("zero, a byte") << 0u << 2 << "00";
        QTest::newRow("padded") << 0x5u << 2 << "05";
        QTest::newRow("upper case") << 0xA5u << 2 << "A5";
        QTest::newRow("wider than asked") << 0x378u << 2 << "378";
        QTest::newRow("no padding asked") << 0x278u << 0 << "278";
        QTest::newRow("widest") << 0xFFFFFFFFu << 1 << "FFFFFFFF";
    }
    void hexText()
    {
        QFETCH(uint, value);
        QFETCH(int, minDigits);
        QFETCH(QString, text);
        // The leading :: is needed, since inside the class the plain name means this slot.
        QCOMPARE(QString::fromStdString(::hexText(value, minDigits)), text);
    }

    // The two intensities of a register: the higher digit in the high nibble, as the panel shows it.
    void intensityPair_data()
    {
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("higher");
        QTest::addColumn<QString>("hex");
        QTest::newRow("both dimmest") << 0 << 0 << "00";
        QTest::newRow("higher 15, lower 0") << 0 << 15 << "F0";
        QTest::newRow("lower 15, higher 0") << 15 << 0 << "0F";
        // 15 * 16 + 3 = 0xF3: the lower digit's value is passed first but written last.
        QTest::newRow("3 and 15") << 3 << 15 << "F3";
        QTest::newRow("both brightest") << 15 << 15 << "FF";
    }
    void intensityPair()
    {
        QFETCH(int, lower);
        QFETCH(int, higher);
        QFETCH(QString, hex);
        QCOMPARE(QString::fromStdString(intensityPairHex(lower, higher)), hex);
    }

    // The scan limit comes as two hex digits, the display test as eight bit characters; the two
    // forms are not interchangeable.
    void scanAndTestData()
    {
        QCOMPARE(scanLimitHex(0), std::string("00"));
        QCOMPARE(scanLimitHex(1), std::string("01"));
        QCOMPARE(displayTestBits(true), std::string_view("00000001"));
        QCOMPARE(displayTestBits(false), std::string_view("00000000"));
    }

    // Each flag sets or clears its own character; the others stay as they were.
    void configFlags_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("bit");
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("after");
        QTest::newRow("S set") << "00000000" << Reg::ConfigS << true << "00000001";
        QTest::newRow("E set beside S") << "00000001" << Reg::ConfigE << true << "00001001";
        QTest::newRow("R set beside E and S") << "00001001" << Reg::ConfigR << true << "00101001";
        QTest::newRow("T set") << "00000000" << Reg::ConfigT << true << "00010000";
        QTest::newRow("B set") << "00000000" << Reg::ConfigB << true << "00000100";
        QTest::newRow("E cleared, others kept") << "00111101" << Reg::ConfigE << false << "00110101";
        // The text is first filled with zeros on the right to eight characters, then the last one
        // is set, so the old "1" stays in front.
        QTest::newRow("short text filled up") << "1" << Reg::ConfigS << true << "10000001";
        QTest::newRow("other characters kept") << "x0000000" << Reg::ConfigB << true << "x0000100";
    }
    void configFlags()
    {
        QFETCH(QString, before);
        QFETCH(int, bit);
        QFETCH(bool, set);
        QFETCH(QString, after);
        QCOMPARE(QString::fromStdString(withConfigFlag(before.toStdString(), bit, set)), after);
    }

    // Every row is found by its key and by its address; nothing else is.
    void registerLookUps()
    {
        // By reference, because the look-ups are compared by pointer: they must return the table's
        // own row, and a copy would never match. Two rows sharing a key or an address would fail
        // here too.
        for (const RegisterRow &row : RegisterTable) {
            QCOMPARE(Reg::byKey(row.key), &row);
            QCOMPARE(Reg::byAddress(row.address), &row);
        }
        // The key names the digit first, but the call takes the plane first.
        QCOMPARE(Reg::byKey("digit2-plane1"), &Reg::digit(1, 2));
        // Keys are matched with their case, and a miss gives null instead of some default row.
        QCOMPARE(Reg::byKey("Config"), nullptr);
        QCOMPARE(Reg::byKey(""), nullptr);
        QCOMPARE(Reg::byAddress(0x06), nullptr);
        QCOMPARE(Reg::byAddress(0x44), nullptr);
        // Wider than a byte: the address is compared whole, not by its low byte 0x20.
        QCOMPARE(Reg::byAddress(0x120), nullptr);
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestRegisters)
#include "test_registers.moc"
