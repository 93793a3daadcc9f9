// A capture's ticks as the board's nanoseconds and as text, and the times the user types.
#include "core/replay/replay_time.h"

#include <QtTest>

// Checks how a tick count and a TimeUnit, a fraction of a second per tick, become nanoseconds,
// display text and rates, and how typed text becomes ticks again. The conversions with many cases
// are table driven: a _data slot fills typed columns, and the slot of the same name runs once per
// row and fetches them by name. TimeUnit is declared a metatype because QtTest keeps column values
// by metatype. The tests share no state, so their order does not matter.
Q_DECLARE_METATYPE(TimeUnit)

class TestReplayTime : public QObject
{
    Q_OBJECT

private slots:
    // Each result is ticks * numerator * 1e9 / denominator, rounded down. At 24 MHz a tick is
    // 41.67 ns, so 1 gives 41 and -1 gives -42: towards minus infinity, not towards zero.
    void nanoseconds_data()
    {
        QTest::addColumn<TimeUnit>("unit");
        QTest::addColumn<qint64>("ticks");
        QTest::addColumn<qint64>("ns");
        QTest::newRow("1 us") << TimeUnit{1, 1'000'000} << qint64(12'500) << qint64(12'500'000);
        QTest::newRow("1 ns") << TimeUnit{1, 1'000'000'000} << qint64(7) << qint64(7);
        QTest::newRow("1 ps") << TimeUnit{1, 1'000'000'000'000} << qint64(1'000'000'001) << qint64(1'000'000);
        // 150 ticks of 10 ps are 1500 ps, or 1.5 ns, and the fraction is dropped. Ignoring the
        // numerator would give 0.
        QTest::newRow("10 ps") << TimeUnit{10, 1'000'000'000'000} << qint64(150) << qint64(1);
        QTest::newRow("24 MHz") << TimeUnit{1, 24'000'000} << qint64(24'000'000) << qint64(1'000'000'000);
        QTest::newRow("24 MHz, a sample") << TimeUnit{1, 24'000'000} << qint64(1) << qint64(41);
        QTest::newRow("100 s ticks") << TimeUnit{100, 1} << qint64(3) << qint64(300'000'000'000);
        QTest::newRow("before the trigger, rounded down") << TimeUnit{1, 24'000'000} << qint64(-1) << qint64(-42);
        // The ticks fit in 64 bits, but times 1e9 they make 3.6e27; dividing by 1e15 brings that
        // back to 3.6e12 ns.
        QTest::newRow("an hour at 1 fs, past 64 bits on the way")
            << TimeUnit{1, 1'000'000'000'000'000} << qint64(3'600'000'000'000'000'000) << qint64(3'600'000'000'000);
        QTest::newRow("beyond the range, kept at its end")
            << TimeUnit{100, 1} << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::max();
    }
    void nanoseconds()
    {
        QFETCH(TimeUnit, unit);
        QFETCH(qint64, ticks);
        QFETCH(qint64, ns);
        // The cast gives QCOMPARE two operands of one type: on 64-bit Linux int64_t is long, while
        // qint64 is long long.
        QCOMPARE(qint64(TickClock(unit).ns(ticks)), ns);
    }

    // Times are in ms, with decimals that follow the tick and not the value: three for 1 us (also
    // for zero), none for 1 ms, nine for 1 ps.
    void texts_data()
    {
        QTest::addColumn<TimeUnit>("unit");
        QTest::addColumn<qint64>("ticks");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("tick");
        QTest::newRow("1 us") << TimeUnit{1, 1'000'000} << qint64(12'500) << "12.500 ms"
                              << "1 us";
        QTest::newRow("1 ms") << TimeUnit{1, 1000} << qint64(42) << "42 ms"
                              << "1 ms";
        QTest::newRow("1 s") << TimeUnit{1, 1} << qint64(2) << "2000 ms"
                             << "1 s";
        // A tick is 0.0000417 ms: five decimals reach its first nonzero digit, while the tick's
        // own text keeps three digits.
        QTest::newRow("24 MHz") << TimeUnit{1, 24'000'000} << qint64(1) << "0.00004 ms"
                                << "41.7 ns";
        QTest::newRow("1 ps") << TimeUnit{1, 1'000'000'000'000} << qint64(1'234'567) << "0.001234567 ms"
                              << "1 ps";
        QTest::newRow("negative") << TimeUnit{1, 1'000'000} << qint64(-1500) << "-1.500 ms"
                                  << "1 us";
        QTest::newRow("zero") << TimeUnit{1, 1'000'000} << qint64(0) << "0.000 ms"
                              << "1 us";
    }
    void texts()
    {
        QFETCH(TimeUnit, unit);
        QFETCH(qint64, ticks);
        QFETCH(QString, time);
        QFETCH(QString, tick);
        QCOMPARE(QString::fromStdString(timeText(ticks, unit)), time);
        QCOMPARE(QString::fromStdString(unitText(unit)), tick);
    }

    void durations()
    {
        QCOMPARE(QString::fromStdString(durationText(2.345)), QString("2.35 s"));
        QCOMPARE(QString::fromStdString(durationText(0.0125)), QString("12.5 ms"));
        // At three digits 999.9 ns rounds to 1000, which has to move up a scale instead of
        // printing as "1000 ns".
        QCOMPARE(QString::fromStdString(durationText(999.9e-9)), QString("1 us"));
        QCOMPARE(QString::fromStdString(durationText(120e-9)), QString("120 ns"));
        QCOMPARE(QString::fromStdString(durationText(0)), QString("0 s"));
    }

    // A sampled unit as the rate it is: whole and fractional rates in the scale that suits them.
    void rates()
    {
        QCOMPARE(QString::fromStdString(rateText(TimeUnit{1, 24'000'000})), QString("24 MHz"));
        QCOMPARE(QString::fromStdString(rateText(TimeUnit{1, 1'000'000'000})), QString("1 GHz"));
        QCOMPARE(QString::fromStdString(rateText(TimeUnit{1, 200'000})), QString("200 kHz"));
        // The rate is the unit turned over: a tick of 2/5,000,000 s is 0.4 us, so 5,000,000 / 2 =
        // 2.5 MHz.
        QCOMPARE(QString::fromStdString(rateText(TimeUnit{2, 5'000'000})), QString("2.5 MHz"));
        QCOMPARE(QString::fromStdString(rateText(TimeUnit{1, 500})), QString("500 Hz"));
        // The numerator is the divisor here, so a zero one needs its own answer.
        QCOMPARE(QString::fromStdString(rateText(TimeUnit{0, 1})), QString("0 Hz"));
    }

    void typedTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("ticks"); // of 1 us; -1 for an error
        QTest::addColumn<QString>("error");
        QTest::newRow("ms") << "12.5ms" << qint64(12'500) << "";
        QTest::newRow("with a blank") << "12.5 ms" << qint64(12'500) << "";
        QTest::newRow("s") << "1.2s" << qint64(1'200'000) << "";
        QTest::newRow("us") << "3us" << qint64(3) << "";
        QTest::newRow("micro sign") << "3\xc2\xb5s" << qint64(3) << "";
        // 1.6 ticks go to the nearest, 2, unlike the rounding down of TickClock; 400 ps below is
        // 0.0004 ticks and gives 0, not an error.
        QTest::newRow("ns, rounded to the tick") << "1600ns" << qint64(2) << "";
        QTest::newRow("ps") << "400ps" << qint64(0) << "";
        QTest::newRow("zero alone") << "0" << qint64(0) << "";
        QTest::newRow("before a trigger") << "-2ms" << qint64(-2000) << "";
        QTest::newRow("no unit") << "12.5" << qint64(-1) << "needs a unit";
        QTest::newRow("unknown unit") << "12.5min" << qint64(-1) << "is not a time";
        QTest::newRow("unit alone") << "ms" << qint64(-1) << "is not a time";
        QTest::newRow("empty") << "" << qint64(-1) << "is not a time";
        // The C library's strtod would take both "nan" and "1e3"; this row and the next hold the
        // parser to plain decimals.
        QTest::newRow("not a number") << "nanms" << qint64(-1) << "is not a time";
        QTest::newRow("exponent") << "1e3ms" << qint64(-1) << "is not a time";
    }
    void typedTimes()
    {
        QFETCH(QString, text);
        QFETCH(qint64, ticks);
        QFETCH(QString, error);
        std::string why;
        const std::optional<int64_t> got = parseTicks(text.toStdString(), TimeUnit{1, 1'000'000}, why);
        // A negative count alone is no failure: "-2ms" is -2000 with an empty error. Only -1
        // together with an error text expects no value.
        if (ticks < 0 && !error.isEmpty()) {
            QVERIFY(!got);
            QVERIFY2(QString::fromStdString(why).contains(error), why.c_str());
        } else {
            QVERIFY2(got, why.c_str());
            QCOMPARE(qint64(*got), ticks);
        }
    }
};

int runReplayTimeTests(int argc, char **argv)
{
    // qExec returns 0 when no test failed, so the caller can use the result as a status.
    TestReplayTime tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_replay_time.moc"
