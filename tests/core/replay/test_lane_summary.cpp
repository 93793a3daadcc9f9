// The capture's lines summarised for a trace: columns at any zoom against the changes themselves, the memory budget, levels at a time.
#include "core/replay/lane_summary.h"

#include <QtTest>

#include <cstdint>
#include <random>
#include <vector>

namespace
{
// What the lanes did, moment by moment, worked out the plain way: the reference the summary's
// columns must agree with.
struct Moments {
    int64_t origin = 0;
    uint8_t first = 0;
    std::vector<std::pair<int64_t, uint8_t>> after; // (time, levels after it), the first moment excluded

    uint8_t levelsBefore(double t) const
    {
        uint8_t v = first;
        for (const auto &[time, levels] : after)
            if (double(time) < t)
                v = levels;
        return v;
    }
    TraceColumn column(double from, double to) const
    {
        TraceColumn c{levelsBefore(from), levelsBefore(to), 0};
        uint8_t v = c.enter;
        for (const auto &[time, levels] : after)
            if (double(time) >= from && double(time) < to) {
                c.changed |= uint8_t(v ^ levels);
                v = levels;
            } else if (double(time) < from) {
                v = levels;
            }
        return c;
    }
};

// Three lanes over channels 0, 2 and 3 (channel 1 is drawn by none), lane 2 pulled up. Bursts of
// edges a tick apart with long idle gaps, moments holding several changes of one channel, x and z.
std::vector<LevelChange> burstyCapture(int64_t origin, unsigned seed, size_t bursts)
{
    std::mt19937 random(seed);
    std::vector<LevelChange> changes;
    int64_t t = origin;
    changes.push_back({t, 0, Level::Low});
    changes.push_back({t, 1, Level::High});
    changes.push_back({t, 2, Level::High});
    changes.push_back({t, 3, Level::Released});
    for (size_t b = 0; b < bursts; ++b) {
        t += 1 + int64_t(random() % 50'000);
        const int edges = 1 + int(random() % 40);
        for (int e = 0; e < edges; ++e) {
            t += 1 + int64_t(random() % 3);
            const uint32_t channel = uint32_t(random() % 4);
            const Level level = Level(random() % 4);
            changes.push_back({t, channel, level});
            if (random() % 5 == 0) // the same channel again at the same time: only the last counts
                changes.push_back({t, channel, Level(random() % 2)});
        }
    }
    return changes;
}

Moments momentsOf(const std::vector<LevelChange> &changes, uint8_t releasedHigh)
{
    const uint32_t lanes[] = {0, 2, 3};
    Moments m;
    m.origin = changes.front().time;
    uint8_t levels = releasedHigh;
    for (size_t k = 0; k < changes.size(); ++k) {
        const LevelChange &c = changes[k];
        for (uint8_t lane = 0; lane < 3; ++lane) {
            if (lanes[lane] != c.channel)
                continue;
            const uint8_t bit = uint8_t(1u << lane);
            if (c.level == Level::Low)
                levels &= uint8_t(~bit);
            else if (c.level == Level::High || (c.level == Level::Released && (releasedHigh & bit)))
                levels |= bit;
        }
        if (k + 1 < changes.size() && changes[k + 1].time == c.time)
            continue;
        if (c.time == m.origin)
            m.first = levels;
        else if (levels != (m.after.empty() ? m.first : m.after.back().second))
            m.after.push_back({c.time, levels});
    }
    return m;
}

void feedInPieces(LaneSummary &s, const std::vector<LevelChange> &changes, size_t piece)
{
    for (size_t k = 0; k < changes.size(); k += piece)
        s.feed(std::span<const LevelChange>(changes).subspan(k, std::min(piece, changes.size() - k)));
}
} // namespace

class TestLaneSummary : public QObject
{
    Q_OBJECT

private slots:
    // Where each column covers whole buckets of the scale it reads (a multiple of 8^k ticks from
    // a bucket's start), the columns are exactly what the changes say: levels entering and leaving
    // and the lanes that changed inside, at every zoom from a tick a column to the whole capture.
    void columnsAgreeWithTheChanges_data()
    {
        QTest::addColumn<double>("ticksPerColumn");
        QTest::addColumn<int64_t>("bucketTicks"); // of the scale the view reads
        QTest::addColumn<int>("moment"); // the view's first third ends at this moment of the changes
        QTest::addColumn<int>("width");
        QTest::newRow("a tick a column, at the start") << 1.0 << int64_t(1) << 0 << 3000;
        QTest::newRow("5 ticks, further on") << 5.0 << int64_t(1) << 5000 << 2000;
        QTest::newRow("8 ticks") << 8.0 << int64_t(8) << 9000 << 1280;
        QTest::newRow("24 ticks (three buckets of 8)") << 24.0 << int64_t(8) << 2000 << 1280;
        QTest::newRow("192 ticks") << 192.0 << int64_t(64) << 3000 << 1280;
        QTest::newRow("4096 ticks") << 4096.0 << int64_t(4096) << 100 << 1280;
        QTest::newRow("whole capture in a few columns") << double(1 << 24) << int64_t(1 << 24) << 0 << 40;
    }

    void columnsAgreeWithTheChanges()
    {
        QFETCH(double, ticksPerColumn);
        QFETCH(int64_t, bucketTicks);
        QFETCH(int, moment);
        QFETCH(int, width);
        const int64_t origin = -1'234'567; // a trigger at 0: times before it are negative
        const std::vector<LevelChange> changes = burstyCapture(origin, 7, 2000);
        const uint32_t lanes[] = {0, 2, 3};
        LaneSummary s(lanes, 0b100);
        feedInPieces(s, changes, 333);
        s.finish(changes.back().time + 10);
        QCOMPARE(s.finestBucketTicks(), int64_t(1));
        const Moments m = momentsOf(changes, 0b100);
        QVERIFY(m.after.size() > size_t(moment));

        // The view begins on a bucket's start, so that each column covers whole buckets.
        const int64_t lead =
            std::max<int64_t>(0, m.after[size_t(moment)].first - origin - int64_t(width * ticksPerColumn / 3));
        const int64_t firstOffset = lead / bucketTicks * bucketTicks;
        std::vector<TraceColumn> columns;
        const double first = double(origin + firstOffset);
        s.columns(first, ticksPerColumn, width, columns);
        const double span = double(s.endTime() - origin);
        const int expectedCount = int(std::min<double>(width, std::floor((span - firstOffset) / ticksPerColumn) + 1));
        QCOMPARE(int(columns.size()), expectedCount);
        int changedColumns = 0;
        for (int c = 0; c < int(columns.size()); ++c) {
            const TraceColumn want = m.column(first + c * ticksPerColumn, first + (c + 1) * ticksPerColumn);
            if (!(columns[size_t(c)] == want))
                QFAIL(qPrintable(QString("column %1: enter %2 leave %3 changed %4, the changes say %5 %6 %7")
                                     .arg(c)
                                     .arg(columns[size_t(c)].enter)
                                     .arg(columns[size_t(c)].leave)
                                     .arg(columns[size_t(c)].changed)
                                     .arg(want.enter)
                                     .arg(want.leave)
                                     .arg(want.changed)));
            changedColumns += columns[size_t(c)].changed != 0;
        }
        QVERIFY(changedColumns > 0);
    }

    // A capture of edges a tick apart that outgrows the budget keeps the coarser scales only: its
    // memory stays near the budget, a view at the kept scales is still exact, and one zoomed in
    // closer sees whole buckets as changed bands with the right levels either side.
    void budgetLetsTheFinestScalesGo()
    {
        std::vector<LevelChange> changes;
        for (int64_t t = 0; t < 2'000'000; ++t)
            changes.push_back({t, 0, Level(t & 1)});
        const uint32_t lanes[] = {0};
        constexpr size_t budget = 256 << 10;
        LaneSummary s(lanes, 0, budget);
        feedInPieces(s, changes, 4096);
        s.finish(changes.back().time);
        QVERIFY2(s.finestBucketTicks() >= 64, qPrintable(QString::number(s.finestBucketTicks())));
        QVERIFY2(s.memoryBytes() <= budget + 64 * 1024, qPrintable(QString::number(s.memoryBytes())));

        std::vector<TraceColumn> columns;
        const double coarse = double(s.finestBucketTicks()) * 4;
        s.columns(0, coarse, 100, columns);
        QCOMPARE(columns.size(), size_t(100));
        for (const TraceColumn &c : columns)
            QCOMPARE(c.changed, uint8_t(1)); // it toggles in every column

        // A tick a column: each kept bucket is a band over the columns it covers.
        s.columns(double(s.finestBucketTicks()) * 10, 1, 200, columns);
        QCOMPARE(columns.size(), size_t(200));
        for (const TraceColumn &c : columns)
            QCOMPARE(c.changed, uint8_t(1));
    }

    // The levels at a moment: x keeps the level, z is high only on a pulled-up lane, a line that
    // changes and changes back at one time did not change, and before the first time the first
    // moment's levels stand.
    void levelsAtATime_data()
    {
        QTest::addColumn<int64_t>("time");
        QTest::addColumn<int>("levels");
        QTest::newRow("before the first time") << int64_t(-5) << 0b10;
        QTest::newRow("the first moment") << int64_t(0) << 0b10;
        QTest::newRow("lane 0 high") << int64_t(10) << 0b11;
        QTest::newRow("x keeps lane 0 high") << int64_t(20) << 0b11;
        QTest::newRow("z: lane 1 stays high, pulled up") << int64_t(30) << 0b11;
        QTest::newRow("z on lane 0 keeps it") << int64_t(40) << 0b11;
        QTest::newRow("lane 0 low and high again at one time") << int64_t(50) << 0b11;
        QTest::newRow("lane 1 low") << int64_t(60) << 0b01;
        QTest::newRow("after the end") << int64_t(1000) << 0b01;
    }

    void levelsAtATime()
    {
        QFETCH(int64_t, time);
        QFETCH(int, levels);
        const std::vector<LevelChange> changes{
            {0, 0, Level::Low},      {0, 1, Level::Released},  {10, 0, Level::High},
            {20, 0, Level::Unknown}, {30, 1, Level::Released}, {40, 0, Level::Released},
            {50, 0, Level::Low},     {50, 0, Level::High},     {60, 1, Level::Low},
        };
        const uint32_t lanes[] = {0, 1};
        LaneSummary s(lanes, 0b10);
        s.feed(changes);
        s.finish(100);
        QCOMPARE(int(s.levelsAt(time)), levels);
        QCOMPARE(int(s.knownLanes()), 0b11);
        // The moment at 50 changed nothing: no column holds a change there.
        std::vector<TraceColumn> columns;
        s.columns(0, 1, 101, columns);
        QCOMPARE(columns.size(), size_t(101));
        QCOMPARE(int(columns[50].changed), 0);
        QCOMPARE(int(columns[10].changed), 0b01);
        QCOMPARE(int(columns[60].changed), 0b10);
    }

    // Views that touch nothing, and spans at the ends of the 64-bit range.
    void edgesOfTheView()
    {
        const uint32_t lanes[] = {0};
        std::vector<TraceColumn> columns;
        {
            LaneSummary none(lanes);
            none.finish(10);
            none.columns(0, 1, 100, columns);
            QVERIFY(none.empty());
            QVERIFY(columns.empty());
        }
        LaneSummary s(lanes);
        const int64_t first = INT64_MIN + 5, last = INT64_MAX - 5;
        const std::vector<LevelChange> changes{{first, 0, Level::Low}, {0, 0, Level::High}, {last, 0, Level::Low}};
        s.feed(changes);
        s.finish(last);
        s.columns(double(last) + 1e6, 1, 100, columns);
        QVERIFY(columns.empty()); // past the end
        // The whole span in 8 columns: the rise just before half-way, the fall in the last.
        s.columns(double(first), std::ldexp(1.0, 61), 8, columns);
        QCOMPARE(columns.size(), size_t(8));
        QCOMPARE(int(columns[0].enter), 0);
        QCOMPARE(int(columns[3].changed), 1);
        QCOMPARE(int(columns[2].leave), 0);
        QCOMPARE(int(columns[3].leave), 1);
        QCOMPARE(int(columns[4].enter), 1);
        QCOMPARE(int(columns[7].changed), 1);
        QCOMPARE(int(s.levelsAt(1)), 1);
        QCOMPARE(int(s.levelsAt(last)), 0);
        // A view beginning before the first time starts at it; NaN and zero widths draw nothing.
        s.columns(-1e300, std::ldexp(1.0, 61), 8, columns);
        QCOMPARE(columns.size(), size_t(8));
        s.columns(std::nan(""), 1, 8, columns);
        QVERIFY(columns.empty());
        s.columns(0, 0, 8, columns);
        QVERIFY(columns.empty());
    }
};

int runLaneSummaryTests(int argc, char **argv)
{
    TestLaneSummary t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_lane_summary.moc"
