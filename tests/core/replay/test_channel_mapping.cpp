// The channel mapping: --map in its forms, names found in the capture, the guesses and when they are refused.
#include "core/replay/channel_mapping.h"

#include <QtTest>

namespace
{
// Only the name of each channel is filled in, since names are what the mapping is judged by here.
// A channel's place in the result is its place in `names`, and the same list must go to both
// resolveMapping and mappingText.
std::vector<CaptureChannel> channelsNamed(const QStringList &names)
{
    std::vector<CaptureChannel> channels;
    for (const QString &n : names) {
        CaptureChannel channel;
        channel.name = n.toStdString();
        channels.push_back(channel);
    }
    return channels;
}

// The mapping as "clk=NAME,din=NAME,…" over `channels`, or "error: …" / the first line of the error.
QString outcomeText(const MappingOutcome &outcome, const std::vector<CaptureChannel> &channels)
{
    // An error can run on after a line break with the capture's channels, so only its first line
    // is kept. That lets the rows state the reason alone; errorsListTheChannels checks the rest.
    if (!outcome.ok)
        return "error: " + QString::fromStdString(outcome.error).section('\n', 0, 0);
    return QString::fromStdString(mappingText(outcome.mapping, channels));
}
} // namespace

// Qt Test calls each private slot, and a slot with a partner ending in _data runs once per row of
// it. As the class sits in a .cpp file, its moc output has to be included at the end of the file.
class TestChannelMapping : public QObject
{
    Q_OBJECT

private slots:
    // These rows are about the text alone: no capture is involved, so the channel names are kept
    // as written and need not exist anywhere.
    void parsesItsForms_data()
    {
        QTest::addColumn<QStringList>("maps");
        // The place in this list is the role's number, because the test reads names[int(r)].
        // Reordering Role means reordering every row; an empty string says the role must stay
        // unnamed.
        QTest::addColumn<QStringList>("names"); // clk, din, load, scl, sda, blink
        QTest::addColumn<bool>("activeHigh");
        QTest::newRow("the bench's roles")
            << QStringList{"clk=D0,din=D1,load=D2"} << QStringList{"D0", "D1", "D2", "", "", ""} << false;
        // The sigrok decoder's own words are taken as roles: mosi fills din and cs fills load, so
        // this gives the same names as the row above.
        QTest::newRow("sigrok spi line") << QStringList{"spi:clk=D0:mosi=D1:cs=D2"}
                                         << QStringList{"D0", "D1", "D2", "", "", ""} << false;
        QTest::newRow("sigrok i2c line") << QStringList{"i2c:scl=D3:sda=D4"} << QStringList{"", "", "", "D3", "D4", ""}
                                         << false;
        // The colon separates the pairs within a decoder and the comma starts the next decoder,
        // whose prefix is again not taken for a role.
        QTest::newRow("two decoders, one value") << QStringList{"spi:clk=D0:mosi=D1:cs=D2,i2c:scl=D3:sda=D4"}
                                                 << QStringList{"D0", "D1", "D2", "D3", "D4", ""} << false;
        QTest::newRow("two --map options")
            << QStringList{"clk=D0,din=D1", "load=D2,blink=D6"} << QStringList{"D0", "D1", "D2", "", "", "D6"} << false;
        QTest::newRow("le alias, roles in capitals")
            << QStringList{"CLK=sck,DIN=sdi,LE=latch"} << QStringList{"sck", "sdi", "latch", "", "", ""} << false;
        QTest::newRow("load active high")
            << QStringList{"clk=D0,din=D1,load=D2:active-high"} << QStringList{"D0", "D1", "D2", "", "", ""} << true;
        QTest::newRow("sigrok's cs_polarity") << QStringList{"spi:clk=D0:mosi=D1:cs=D2:cs_polarity=active-high"}
                                              << QStringList{"D0", "D1", "D2", "", "", ""} << true;
        // Repeating a role is accepted when the channel is the same but for case. The comparison
        // lowers both sides, so the row doesn't settle whether D0 or d0 is kept.
        QTest::newRow("the same role twice alike")
            << QStringList{"clk=D0", "CLK=d0"} << QStringList{"D0", "", "", "", "", ""} << false;
    }
    void parsesItsForms()
    {
        QFETCH(QStringList, maps);
        QFETCH(QStringList, names);
        QFETCH(bool, activeHigh);
        MappingRequest request;
        std::string error;
        // One request goes through every call, so each --map adds to what the earlier ones named:
        // after "clk=D0,din=D1" the second value still finds clk and din set.
        for (const QString &map : maps)
            QVERIFY2(parseMapping(map.toStdString(), request, error), error.c_str());
        // Every role is looked at, not just those in the text, so a name landing in the wrong role
        // fails too.
        for (Role r : AllRoles)
            QCOMPARE(QString::fromStdString(request.names[size_t(r)]).toLower(), names[int(r)].toLower());
        QCOMPARE(request.loadActiveHigh, activeHigh);
    }

    // A pasted line's decoder options that mean nothing to the chips are left aside, and told.
    void sigrokOptionsAreToldAndLeftAside()
    {
        MappingRequest request;
        std::string error;
        QVERIFY(parseMapping("spi:clk=D0:mosi=D1:miso=D5:cs=D2:cpol=0:cpha=0:wordsize=8", request, error));
        QCOMPARE(request.names[size_t(Role::Din)], std::string("D1"));
        // One note for each option without a use here: miso, cpol, cpha and wordsize. The notes
        // follow the order of the text, which is why miso comes first.
        QCOMPARE(request.notes.size(), size_t(4));
        QVERIFY(QString::fromStdString(request.notes[0]).startsWith("miso=D5 left aside"));
    }

    void refusesWhatItCannotRead_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("says");
        QTest::newRow("empty") << ""
                               << "needs a mapping";
        QTest::newRow("no channel") << "clk"
                                    << "is not ROLE=CHANNEL";
        QTest::newRow("empty channel") << "clk="
                                       << "is not ROLE=CHANNEL";
        QTest::newRow("empty role") << "=D0"
                                    << "is not ROLE=CHANNEL";
        // Plain miso is an option known and left aside, but that tolerance goes by the whole word:
        // miso2 is an error, not a note.
        QTest::newRow("unknown role") << "miso2=D1"
                                      << "is not a role";
        QTest::newRow("a word that is no role") << "clock=D1"
                                                << "is not a role";
        // The counterpart of "the same role twice alike": here the two channels differ, so neither
        // can be preferred.
        QTest::newRow("role given twice") << "clk=D0,clk=D1"
                                          << "gives clk twice";
        QTest::newRow("active-high alone") << "active-high"
                                           << "belongs right after load";
        // active-high qualifies the pair just before it, so after din it is refused rather than
        // applied to a load named elsewhere.
        QTest::newRow("active-high after din") << "din=D1:active-high"
                                               << "belongs right after load";
        QTest::newRow("cs_polarity unknown") << "cs_polarity=sideways"
                                             << "active-low or active-high";
    }
    void refusesWhatItCannotRead()
    {
        QFETCH(QString, map);
        QFETCH(QString, says);
        MappingRequest request;
        std::string error;
        QVERIFY(!parseMapping(map.toStdString(), request, error));
        // Each row gives a fragment of the message, so the wording around it may change without
        // breaking the row.
        QVERIFY2(QString::fromStdString(error).contains(says), error.c_str());
    }

    // Names asked for and guessed against a capture's channels.
    void resolves_data()
    {
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<QString>("map");
        // Either the whole mapping, in role order and without the roles left unmapped, or the
        // beginning of an error.
        QTest::addColumn<QString>("result");
        const QStringList bench{"bench.SPI_CLK", "bench.SPI_CS",  "bench.SPI_DIN",
                                "bench.I2C_SCL", "bench.I2C_SDA", "bench.BLINK"};
        const QStringList sigrok{"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"};
        QTest::newRow("the bench's own names, guessed")
            << bench << ""
            << "clk=SPI_CLK,din=SPI_DIN,load=SPI_CS,scl=I2C_SCL,sda=I2C_SDA,blink=BLINK";
        // Guessing ignores case, yet the result shows the capture's own spelling.
        QTest::newRow("the bench's names in lower case") << QStringList{"spi_clk", "spi_cs", "spi_din"} << ""
                                                         << "clk=spi_clk,din=spi_din,load=spi_cs";
        QTest::newRow("usual names, guessed") << QStringList{"tb.sck", "tb.copi", "tb.cs_n", "tb.reset"} << ""
                                              << "clk=sck,din=copi,load=cs_n";
        QTest::newRow("usual I2C names") << QStringList{"SCL", "SDA", "INT"} << ""
                                         << "scl=SCL,sda=SDA";
        // Both clk and SPI_CLK could serve as the clock. The bench name ranks higher, so this is
        // no ambiguity, unlike sck beside sclk further down, where both rank alike.
        QTest::newRow("bench names win over usual ones") << QStringList{"clk", "SPI_CLK", "SPI_DIN", "SPI_CS"} << ""
                                                         << "clk=SPI_CLK,din=SPI_DIN,load=SPI_CS";
        QTest::newRow("sigrok's numbered channels, mapped") << sigrok << "spi:clk=D0:mosi=D1:cs=D2"
                                                            << "clk=D0,din=D1,load=D2";
        QTest::newRow("I2C only, mapped") << sigrok << "i2c:scl=D3:sda=D4"
                                          << "scl=D3,sda=D4";
        QTest::newRow("case-insensitive channel names") << sigrok << "clk=d0,din=d1,load=d2"
                                                        << "clk=D0,din=D1,load=D2";
        QTest::newRow("a unique leaf name") << QStringList{"top.u1.a", "top.u1.b", "top.u2.c"} << "clk=a,din=b,load=c"
                                            << "clk=a,din=b,load=c";
        // The full path settles which sclk is meant, and din and load are then guessed. The result
        // shows the path only where the leaf repeats: mosi and cs are unique and stay short.
        QTest::newRow("a full path where leaves repeat")
            << QStringList{"tb.sclk", "tb.dut.sclk", "tb.mosi", "tb.cs"} << "clk=tb.dut.sclk"
            << "clk=tb.dut.sclk,din=mosi,load=cs";
        QTest::newRow("a vector's bit") << QStringList{"tb.bus[0]", "tb.bus[1]", "tb.bus[2]"}
                                        << "clk=bus[0],din=bus[1],load=bus[2]"
                                        << "clk=bus[0],din=bus[1],load=bus[2]";
        QTest::newRow("the rest of a set guessed") << QStringList{"D0", "mosi", "cs"} << "clk=D0"
                                                   << "clk=D0,din=mosi,load=cs";
        // clk alone doesn't make an SPI set. Nobody asked for SPI, so it is dropped without an
        // error and the complete I2C set stands.
        QTest::newRow("a set with a line missing is left out") << QStringList{"clk", "scl", "sda"} << ""
                                                               << "scl=scl,sda=sda";
        // cs and ss both fit load, but with no clk or din the set would be left out anyway, so the
        // tie is not worth refusing over.
        QTest::newRow("an ambiguous line of a set not found is no matter")
            << QStringList{"cs", "ss", "scl", "sda"} << ""
            << "scl=scl,sda=sda";
        QTest::newRow("sigrok's numbered channels, nothing to guess")
            << sigrok << ""
            << "error: no channel could be taken for the chips' lines";
        // Naming any SPI role makes the whole set required. D2 to D7 give no hint for load, so the
        // gap is an error here, where a merely guessed set would be left out.
        QTest::newRow("missing role of a set asked for") << sigrok << "clk=D0,din=D1"
                                                         << "error: --map names SPI lines but not load";
        QTest::newRow("unknown channel") << sigrok << "clk=D9,din=D1,load=D2"
                                         << "error: --map: the capture has no channel";
        QTest::newRow("ambiguous leaf") << QStringList{"tb.sclk", "tb.dut.sclk", "tb.mosi", "tb.cs"} << "clk=sclk"
                                        << "error: --map: \"sclk\" for clk could be tb.sclk and tb.dut.sclk";
        QTest::newRow("ambiguous guess") << QStringList{"tb.sclk", "tb.dut.sclk", "tb.mosi", "tb.cs"} << ""
                                         << "error: the SPI lines cannot be guessed: clk could be tb.sclk and "
                                            "tb.dut.sclk. Name them with --map";
        QTest::newRow("two usual names for one line") << QStringList{"sck", "sclk", "mosi", "cs"} << ""
                                                      << "error: the SPI lines cannot be guessed";
        QTest::newRow("two roles on one channel") << sigrok << "clk=D0,din=D0,load=D2"
                                                  << "error: --map puts two roles on D0";
        // cs is the only name that would be guessed for load, but din already holds it. load
        // therefore stays empty, and as din was asked for, the set is refused.
        QTest::newRow("a guess never takes a channel given") << QStringList{"sck", "mosi", "cs"} << "din=cs"
                                                             << "error: --map names SPI lines but not load";
        QTest::newRow("no channels at all") << QStringList{} << ""
                                            << "error: no channel could be taken";
    }
    void resolves()
    {
        QFETCH(QStringList, channels);
        QFETCH(QString, map);
        QFETCH(QString, result);
        const std::vector<CaptureChannel> list = channelsNamed(channels);
        MappingRequest request;
        std::string error;
        // parseMapping refuses an empty text, so a row without a map leaves the request untouched,
        // which means guess everything.
        if (!map.isEmpty())
            QVERIFY2(parseMapping(map.toStdString(), request, error), error.c_str());
        const QString got = outcomeText(resolveMapping(request, list), list);
        // Errors are compared by their beginning, as rows may leave off the tail; a mapping has to
        // match in full, so an unexpected extra role fails the row.
        QVERIFY2(result.startsWith("error") ? got.startsWith(result) : got == result, qPrintable(got));
    }

    // A mapping that cannot serve says so with every channel the capture has, so the user can map it.
    void errorsListTheChannels()
    {
        const std::vector<CaptureChannel> list = channelsNamed({"D0", "D1", "D2", "D3"});
        const MappingOutcome outcome = resolveMapping({}, list);
        QVERIFY(!outcome.ok);
        QVERIFY(QString::fromStdString(outcome.error).endsWith("\nthe capture's channels: D0, D1, D2, D3"));
        QStringList hundred;
        for (int i = 0; i < 100; ++i)
            hundred << QString("ch%1").arg(i);
        const std::vector<CaptureChannel> many = channelsNamed(hundred);
        const QString text = QString::fromStdString(channelListText(many));
        // The list stops after 64 names, ch0 to ch63, and 100 - 64 gives the 36 below. No name up
        // to ch99 other than ch64 itself contains "ch64", so the search can't mislead.
        QVERIFY(text.contains("ch63") && !text.contains("ch64"));
        QVERIFY(text.endsWith(" and 36 more"));
    }

    // What is guessed is marked so, a set left out is told, and so is an active-high LOAD.
    void notesAndGuesses()
    {
        // clk, scl and sda carry usual names and can be guessed; D1 and D2 can't, so the map below
        // has to supply them.
        const std::vector<CaptureChannel> list = channelsNamed({"clk", "D1", "D2", "scl", "sda"});
        MappingRequest request;
        std::string error;
        QVERIFY(parseMapping("din=D1,load=D2:active-high", request, error));
        const MappingOutcome outcome = resolveMapping(request, list);
        QVERIFY(outcome.ok);
        QVERIFY(outcome.mapping.guessed[size_t(Role::Clk)]);
        QVERIFY(!outcome.mapping.guessed[size_t(Role::Din)]);
        QVERIFY(outcome.mapping.loadActiveHigh);
        // The polarity is written in the form parseMapping reads, right after load, and guessed
        // roles look no different from given ones in this text.
        QCOMPARE(QString::fromStdString(mappingText(outcome.mapping, list)),
                 QString("clk=clk,din=D1,load=D2:active-high,scl=scl,sda=sda"));
        // Both sets are complete, so nothing is left out and the single note is the one about
        // LOAD's polarity.
        QCOMPARE(outcome.notes.size(), size_t(1));
        QVERIFY(QString::fromStdString(outcome.notes[0]).contains("would not work wired this way"));

        // Three cases in one capture: SPI with only its clock, a complete I2C set, and two
        // candidates for blink.
        const std::vector<CaptureChannel> partial = channelsNamed({"sclk", "scl", "sda", "nblink", "BLINK_N"});
        const MappingOutcome left = resolveMapping({}, partial);
        QVERIFY(left.ok);
        // A tie for blink leaves just that role unmapped, whereas a tie in an otherwise complete
        // SPI set refuses the whole mapping.
        QVERIFY(!left.mapping.spi() && left.mapping.i2c() && !left.mapping.has(Role::Blink));
        QCOMPARE(left.notes.size(), size_t(2));
        QCOMPARE(QString::fromStdString(left.notes[0]),
                 QString("the SPI lines are not replayed: clk=sclk found, but no channel for din and load"));
        QVERIFY(
            QString::fromStdString(left.notes[1]).startsWith("BLINK is not compared: it could be nblink and BLINK_N"));
    }
};

int runChannelMappingTests(int argc, char **argv)
{
    // qExec returns 0 when no test failed, so the caller can use the result as a pass or fail
    // status.
    TestChannelMapping tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_channel_mapping.moc"
