// A capture read whole for a window: each channel's changes counted and, with a mapping, the replay kept whole and its lines summarised for drawing.
#pragma once

#include "core/replay/capture_replay.h"
#include "core/replay/lane_summary.h"
#include "core/replay/replay_timeline.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Everything a window shows of a capture, in memory that follows the register writes and the
// lines' summaries, never the samples: the level changes themselves are not kept.
struct CaptureLoad {
    CaptureHeader header;
    std::vector<uint64_t> channelChanges; // per channel of the header: changes read (x and z too)
    uint64_t changes = 0;
    bool anyTime = false;
    int64_t firstTime = 0, endTime = 0; // the first change, and the capture's last time
    uint64_t unknown = 0, released = 0; // x and z values read
    std::optional<CaptureProblem> problem; // what stopped the reading; what came before is kept
    bool cancelled = false;

    // With a mapping that serves (the SPI lines or the I2C lines whole): the replay of what was read.
    bool replayed = false;
    ReplaySettings settings; // as asked (the chain length and bus size 0 where taken from the frames)
    ChannelMapping mapping; // as the replay used it (a set of lines left incomplete is dropped)
    ReplayCounts counts;
    int chainLength = 0, busSize = 0; // in use: given, or found in the frames
    bool chainLengthFound = false, sawChain = false, sawBus = false;
    std::unique_ptr<ReplayTimeline> timeline;
    // The mapped lines, lane i drawing laneRoles[i] as the capture has it (an active-high LOAD
    // as it is on the wire); the pulled-up lines (SCL, SDA, BLINK) high when released.
    std::unique_ptr<LaneSummary> lanes;
    std::vector<Role> laneRoles;

    // Which chips the replay shows: the chain when its lines are mapped and it saw frames (or the
    // bus saw nothing either), the same for the bus.
    bool showsChain() const { return replayed && mapping.spi() && (sawChain || !sawBus); }
    bool showsBus() const { return replayed && mapping.i2c() && (sawBus || !sawChain); }
    size_t memoryBytes() const;
};

// Reads `reader` to its end, a problem, or `cancel` (looked at between blocks of changes). With
// `settings` whose mapping serves, replays what it reads into a timeline of the writes and faults
// and summarises the mapped lines (`laneBudgetBytes` for the summary). `afterBlock`, when given,
// is called after each block (a window's progress).
CaptureLoad loadCapture(CaptureReader &reader, const ReplaySettings *settings, const std::atomic<bool> &cancel,
                        const std::function<void()> &afterBlock = {},
                        size_t laneBudgetBytes = LaneSummary::DefaultBudgetBytes);

// A capture file opened for a window to read: a regular file only (a named pipe would never end,
// a device never either), read through its descriptor so the reading's progress can be seen.
class CaptureFile
{
public:
    // Opens `path`; problem() says why not.
    explicit CaptureFile(const std::string &path);
    ~CaptureFile();
    CaptureFile(const CaptureFile &) = delete;
    CaptureFile &operator=(const CaptureFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    uint64_t size() const { return m_size; }
    const std::string &problem() const { return m_problem; }
    // How far the reader has read into the file (the descriptor's offset), at most its size.
    uint64_t position() const;

private:
    int m_fd = -1;
    uint64_t m_size = 0;
    std::string m_problem;
};
