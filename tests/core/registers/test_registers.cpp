// Hex and bit-text conversions, the register table's look-ups and the data composed for the panel's rows.
#include "core/registers/bit_strings.h"
#include "core/registers/hex_text.h"
#include "core/registers/register_map.h"
#include "core/registers/register_values.h"
#include "core/registers/register_words.h"

#include <QtTest>

// Pins down the register text helpers by feeding them fixed inputs and comparing the exact text,
// pointer or number that comes back. Qt Test runs a slot named with the ending _data first and
// then calls its partner once per row, where QFETCH reads the columns by name and type. The slots
// without such a table loop over a whole range or check a few fixed cases. No state is kept
// between slots, so each can be run alone.
class TestRegisters : public QObject
{
    Q_OBJECT

private slots:
    // Reading stops at the first character that is not a hex digit and keeps what came before:
    // "1G" gives 1, "G1" gives 0. A leading space is not skipped, so " F" also gives 0. A value
    // too large for a byte is held at the top instead of losing its high digits: "100" is 256 and
    // gives eight ones.
    void parseBin_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("bits");
        const char *rows[][2] = {{"", "00000000"},         {"0", "00000000"},  {"5", "00000101"},  {"F", "00001111"},
                                 {"f", "00001111"},        {"0F", "00001111"}, {"53", "01010011"}, {"80", "10000000"},
                                 {"A5", "10100101"},       {"a5", "10100101"}, {"7f", "01111111"}, {"FF", "11111111"},
                                 {"G", "00000000"},        {"1G", "00000001"}, {"G1", "00000000"}, {" F", "00000000"},
                                 {"\xc3\xa9", "00000000"}, {"100", "11111111"}};
        // The row's label is its input text, so empty input needs a label of its own. fromUtf8
        // keeps the two-byte non-ASCII row intact until toStdString turns it back into the same
        // bytes.
        for (const auto &row : rows)
            QTest::newRow(row[0][0] ? row[0] : "empty") << QString::fromUtf8(row[0]) << QString(row[1]);
    }
    void parseBin()
    {
        QFETCH(QString, hex);
        QFETCH(QString, bits);
        QCOMPARE(QString::fromStdString(ParseBin(hex.toStdString())), bits);
    }

    // The first character is bit 7, and missing characters on the right count as 0: "1" gives 80
    // and "101" gives A0. Only the first eight characters count, so "000000001" gives 00 and
    // "000000011" gives 01.
    void binToHex_data()
    {
        QTest::addColumn<QString>("bits");
        QTest::addColumn<QString>("hex");
        // Unlike in the hex direction, a bad character does not end the reading: it counts as 0
        // and keeps its place. In "1?1" the ones still land on bits 7 and 5, which makes A0.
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

    // Covers all 256 byte values, so a mistake in a single bit position cannot slip between the
    // chosen rows above.
    void roundTripsForEveryByte()
    {
        for (int v = 0; v < 256; ++v) {
            // Padded and in upper case because the comparison with BinToHex is by exact text: 10
            // has to be "0A", not "A" or "0a".
            const std::string hex = QString::asprintf("%02X", v).toStdString();
            const std::string bits = ParseBin(hex);
            // The length is checked separately because stoi would also accept a text without its
            // leading zeros.
            QCOMPARE(bits.size(), size_t(8));
            QCOMPARE(BinToHex(bits), hex);
            QCOMPARE(ParseBin(BinToHex(bits)), bits);
            // An outside check on the value: if both conversions reversed the bit order, the round
            // trip would still match, but 1 would read here as 128.
            QCOMPARE(std::stoi(bits, nullptr, 2), v);
        }
    }

    // minDigits is a lower bound on the width, never a cut: 0x378 with two digits asked stays
    // "378", while 5 becomes "05".
    void hexText_data()
    {
        // The column is unsigned so that the widest row, 0xFFFFFFFF, fits; QFETCH has to name the
        // same type as the column.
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
        // The :: is needed because this slot hides the free function of the same name; without it
        // the call would resolve to the slot, which takes no arguments, and would not compile.
        QCOMPARE(QString::fromStdString(::hexText(value, minDigits)), text);
    }

    // The two intensities of a register: the higher digit in the high nibble, as the panel shows it.
    void intensityPair_data()
    {
        // The columns run lower then higher, the reverse of the printed digits: 3 and 15 give
        // "F3". The rows with unequal values are the ones that would show swapped arguments.
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("higher");
        QTest::addColumn<QString>("hex");
        QTest::newRow("both dimmest") << 0 << 0 << "00";
        QTest::newRow("higher 15, lower 0") << 0 << 15 << "F0";
        QTest::newRow("lower 15, higher 0") << 15 << 0 << "0F";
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

    // The two helpers produce different kinds of text: the scan limit is two hex digits, the
    // display test eight bit characters with the on state in the last one, bit 0.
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
        // Short text is filled with zeros on the right, as BinToHex reads it: "1" becomes
        // "10000000", then S sets the last character.
        QTest::newRow("short text filled up") << "1" << Reg::ConfigS << true << "10000001";
        // Only the flag's own character is rewritten, so the x survives instead of being turned
        // into 0.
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
        // Pointers are compared, so a look-up has to return the table's own row. A key or address
        // held by two rows would fail here for one of them.
        for (const RegisterRow &row : RegisterTable) {
            QCOMPARE(Reg::byKey(row.key), &row);
            QCOMPARE(Reg::byAddress(row.address), &row);
        }
        // The arguments are plane, then digit, the opposite order to the key's text.
        QCOMPARE(Reg::byKey("digit2-plane1"), &Reg::digit(1, 2));
        QCOMPARE(Reg::byKey("Config"), nullptr);
        QCOMPARE(Reg::byKey(""), nullptr);
        // 0x06 is a gap between used addresses, and 0x44 lies just past the last digit of plane 1,
        // 0x43.
        QCOMPARE(Reg::byAddress(0x06), nullptr);
        QCOMPARE(Reg::byAddress(0x44), nullptr);
        // The low byte of 0x120 is 0x20, a digit register, so a look-up that cut the address to
        // eight bits would wrongly find a row.
        QCOMPARE(Reg::byAddress(0x120), nullptr);
    }

    // What a written value means, for every kind of register, at the edges of each range.
    void registerValueMeaning_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("data");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("meaning");
        QTest::newRow("digit, letter") << 0x21 << 0x41 << "Digit 1 Plane 0"
                                       << "'A'";
        QTest::newRow("digit, space") << 0x20 << 0x20 << "Digit 0 Plane 0"
                                      << "' '";
        QTest::newRow("digit, tilde") << 0x23 << 0x7E << "Digit 3 Plane 0"
                                      << "'~'";
        QTest::newRow("digit, user 0") << 0x40 << 0x00 << "Digit 0 Plane 1"
                                       << "user 0";
        // User characters are numbered in decimal, 0x17 being 23, while symbols from 0x18 on show
        // their code in hex.
        QTest::newRow("digit, last user") << 0x43 << 0x17 << "Digit 3 Plane 1"
                                          << "user 23";
        QTest::newRow("digit, first symbol") << 0x42 << 0x18 << "Digit 2 Plane 1"
                                             << "symbol 18";
        QTest::newRow("digit, DEL symbol") << 0x22 << 0x7F << "Digit 2 Plane 0"
                                           << "symbol 7F";
        // Bit 7 of digit data marks inversion and the lower seven bits pick the character: 0xD3
        // without bit 7 is 0x53, 'S'.
        QTest::newRow("digit, inverted letter") << 0x20 << 0xD3 << "Digit 0 Plane 0"
                                                << "inverted 'S'";
        QTest::newRow("digit, inverted user") << 0x41 << 0x85 << "Digit 1 Plane 1"
                                              << "inverted user 5";
        // The low nibble belongs to the lower digit: 0xF3 gives 3 to digit 0 and 15 to digit 1.
        QTest::newRow("intensity10") << 0x01 << 0xF3 << "Intensity10"
                                     << "digit 0 intensity 3, digit 1 intensity 15";
        QTest::newRow("intensity32") << 0x02 << 0x0A << "Intensity32"
                                     << "digit 2 intensity 10, digit 3 intensity 0";
        QTest::newRow("scan limit 0") << 0x03 << 0x00 << "Scan Limit"
                                      << "digits 0-1";
        QTest::newRow("scan limit 1") << 0x03 << 0x01 << "Scan Limit"
                                      << "digits 0-3";
        // Only bit 0 counts: 0xFE has every other bit set and still means digits 0-1.
        QTest::newRow("scan limit, high bits ignored") << 0x03 << 0xFE << "Scan Limit"
                                                       << "digits 0-1";
        QTest::newRow("configuration, shutdown") << 0x04 << 0x00 << "Configuration"
                                                 << "shutdown, blink off, slow";
        QTest::newRow("configuration, normal") << 0x04 << 0x01 << "Configuration"
                                               << "normal operation, blink off, slow";
        // 0x3D is 00111101. The two last phrases appear only when their flags are set, whereas
        // operation, blink and speed are worded either way.
        QTest::newRow("configuration, every flag")
            << 0x04 << 0x3D << "Configuration"
            << "normal operation, blink on, fast, blink timing reset, digits cleared";
        QTest::newRow("configuration, blink only") << 0x04 << 0x08 << "Configuration"
                                                   << "shutdown, blink on, slow";
        QTest::newRow("display test on") << 0x07 << 0x01 << "Display Test"
                                         << "on";
        QTest::newRow("display test off") << 0x07 << 0x00 << "Display Test"
                                          << "off";
        QTest::newRow("no-op") << 0x00 << 0xFF << "No-Op"
                               << "no operation";
        QTest::newRow("font pointer start") << 0x05 << 0x80 << "User-defined font"
                                            << "font pointer to character 0, column 0";
        // With bit 7 set the byte moves the pointer: 0xF7 - 0x80 is 119, and 119 = 23 * 5 + 4, the
        // last of 120 columns.
        QTest::newRow("font pointer last") << 0x05 << 0xF7 << "User-defined font"
                                           << "font pointer to character 23, column 4";
        // With bit 7 clear the byte is column data, bit 0 drawn first. Address and data alone do
        // not tell the pointer, so no character is named.
        QTest::newRow("font column, pointer unknown") << 0x05 << 0x1F << "User-defined font"
                                                      << "font column #####..";
        QTest::newRow("unknown register 0x06") << 0x06 << 0x12 << "register 0x06"
                                               << "not a register of the chips: ignored";
        QTest::newRow("unknown register past digits") << 0x24 << 0x41 << "register 0x24"
                                                      << "not a register of the chips: ignored";
        QTest::newRow("unknown register 0xFF") << 0xFF << 0x00 << "register 0xFF"
                                               << "not a register of the chips: ignored";
    }
    void registerValueMeaning()
    {
        QFETCH(int, address);
        QFETCH(int, data);
        QFETCH(QString, name);
        QFETCH(QString, meaning);
        QCOMPARE(QString::fromStdString(registerName(uint8_t(address))), name);
        QCOMPARE(QString::fromStdString(::registerValueMeaning(uint8_t(address), uint8_t(data))), meaning);
    }

    // Every address the table holds has a meaning of its own; every other one is ignored.
    void everyRegisterHasWords()
    {
        for (int address = 0; address < 256; ++address) {
            const bool known = Reg::byAddress(unsigned(address)) != nullptr;
            // One data value serves for all addresses, since only whether the fallback text comes
            // back matters here.
            const std::string meaning = ::registerValueMeaning(uint8_t(address), 0x41);
            QVERIFY2(known == (meaning != "not a register of the chips: ignored"),
                     qPrintable(QString::number(address)));
            // rfind with position 0 tests only for a prefix, so a result other than 0 means the
            // register has a proper name.
            QCOMPARE(registerName(uint8_t(address)).rfind("register 0x", 0) != 0, known);
        }
    }

    // A font byte with the pointer where it stands: the column it fills, or where it moves the pointer.
    void fontByteMeaning_data()
    {
        QTest::addColumn<int>("pointer");
        QTest::addColumn<int>("data");
        QTest::addColumn<QString>("meaning");
        QTest::addColumn<int>("after");
        QTest::newRow("first column") << 0x80 << 0x7F << "font character 0, column 0: #######" << 0x81;
        QTest::newRow("top dot only") << 0x81 << 0x01 << "font character 0, column 1: #......" << 0x82;
        QTest::newRow("bottom dot only") << 0x84 << 0x40 << "font character 0, column 4: ......#" << 0x85;
        QTest::newRow("next character") << 0x85 << 0x00 << "font character 1, column 0: ......." << 0x86;
        // A column write moves the pointer on by one, and from the last position, 0xF7, it returns
        // to 0x80 instead of going to 0xF8.
        QTest::newRow("last column wraps") << 0xF7 << 0x1F << "font character 23, column 4: #####.." << 0x80;
        // A pointer byte replaces the old position entirely: 0x85 is offset 5, character 1 and
        // column 0, whatever stood before.
        QTest::newRow("pointer moved") << 0x93 << 0x85 << "font pointer to character 1, column 0" << 0x85;
        QTest::newRow("pointer to the last column") << 0x80 << 0xF7 << "font pointer to character 23, column 4" << 0xF7;
        QTest::newRow("pointer past the end")
            << 0x90 << 0xF8 << "font pointer to character 0, column 0 (0xF8 is past the font's end)" << 0x80;
        QTest::newRow("pointer 0xFF") << 0x90 << 0xFF
                                      << "font pointer to character 0, column 0 (0xFF is past the font's end)" << 0x80;
        // A pointer without bit 7 is reported by its raw value, and the write leads to 0x80, not
        // on to 0x06.
        QTest::newRow("pointer outside the font")
            << 0x05 << 0x01 << "font position 0x05 (outside the font): #......" << 0x80;
    }
    void fontByteMeaning()
    {
        QFETCH(int, pointer);
        QFETCH(int, data);
        QFETCH(QString, meaning);
        QFETCH(int, after);
        QCOMPARE(QString::fromStdString(::fontByteMeaning(uint8_t(pointer), uint8_t(data))), meaning);
        // Text and next pointer are checked from the same pair of bytes, so the wording cannot
        // drift from the movement.
        QCOMPARE(int(Reg::fontPointerAfter(uint8_t(pointer), uint8_t(data))), after);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestRegisters)
#include "test_registers.moc"
