// Reading a capture whole, block by block: the channels' counts, the replay into its timeline, the mapped lines' summary.
#include "core/replay/capture_load.h"

#include "core/files/file_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{
// Level changes asked of the reader at a time.
constexpr size_t ChangesPerRead = 4096;
} // namespace

// Counts capacities rather than lengths, because reserved memory is held whether or not it is
// filled.
size_t CaptureLoad::memoryBytes() const
{
    size_t bytes = sizeof(*this) + channelChanges.capacity() * sizeof(uint64_t);
    for (const CaptureChannel &c : header.channels)
        bytes += sizeof(c) + c.name.capacity();
    // The timeline and the lanes are null when the capture was read without a replay.
    if (timeline)
        bytes += timeline->memoryBytes();
    if (lanes)
        bytes += lanes->memoryBytes();
    return bytes;
}

CaptureLoad loadCapture(CaptureReader &reader, const ReplaySettings *settings, const std::atomic<bool> &cancel,
                        const std::function<void()> &afterBlock, size_t laneBudgetBytes)
{
    CaptureLoad load;
    load.header = reader.header();
    load.channelChanges.assign(load.header.channels.size(), 0);

    std::unique_ptr<CaptureReplay> replay;
    // Without settings, or with neither set of lines whole, the capture is only counted and the
    // timeline and lanes stay null.
    if (settings && (settings->mapping.spi() || settings->mapping.i2c())) {
        load.replayed = true;
        load.settings = *settings;
        load.timeline = std::make_unique<ReplayTimeline>(load.header.unit);
        replay = std::make_unique<CaptureReplay>(load.header, *settings, load.timeline.get());
        // Taken back from the replay, which drops an incomplete set of lines, so that the lanes
        // below match what is replayed.
        load.mapping = replay->mapping();
        std::vector<uint32_t> channels;
        uint8_t pulledUp = 0;
        for (Role r : AllRoles) {
            // A role mapped to a channel the header does not have gets no lane, just as the replay
            // ignores it.
            if (!load.mapping.has(r) || load.mapping.of(r) >= load.header.channels.size())
                continue;
            // The bit is the lane's index, not the channel's number, so it is set before the
            // channel is appended. With only SCL and SDA mapped they are lanes 0 and 1, which
            // gives 0x03.
            if (r == Role::Scl || r == Role::Sda || r == Role::Blink)
                pulledUp |= uint8_t(1u << channels.size());
            load.laneRoles.push_back(r);
            channels.push_back(load.mapping.of(r));
        }
        load.lanes = std::make_unique<LaneSummary>(channels, pulledUp, laneBudgetBytes);
    }

    std::vector<LevelChange> buffer(ChangesPerRead);
    while (!cancel.load(std::memory_order_relaxed)) {
        // Zero stands for the end, a problem or a stop alike; the reader is asked which it was
        // after the loop.
        const size_t n = reader.read(buffer);
        if (n == 0)
            break;
        const std::span<const LevelChange> changes(buffer.data(), n);
        if (!load.anyTime) {
            load.anyTime = true;
            load.firstTime = changes.front().time;
        }
        load.endTime = changes.back().time;
        // The check keeps a channel number beyond the header from writing past the counts.
        for (const LevelChange &c : changes)
            if (c.channel < load.channelChanges.size())
                ++load.channelChanges[c.channel];
        load.changes += n;
        if (replay) {
            // The replay and the lanes are created together, so one test serves for both.
            replay->feed(changes);
            load.lanes->feed(changes);
        }
        if (afterBlock)
            afterBlock();
    }
    // Also true when the flag was set during the last block, or when the reader itself was stopped
    // while waiting.
    load.cancelled = cancel.load() || reader.stopped();
    load.problem = reader.problem();
    load.unknown = reader.unknownCount();
    load.released = reader.releasedCount();
    // The capture may run on after its last change, so a complete reading takes the reader's last
    // time; a cancelled one ends at the last change read.
    if (load.anyTime && !load.cancelled)
        load.endTime = std::max(load.endTime, reader.lastTime());
    if (replay) {
        // The replay still holds back the last moment's changes until finish(), so the counts and
        // lengths are read only after it.
        replay->finish(load.endTime);
        load.lanes->finish(load.endTime);
        load.counts = replay->counts();
        load.chainLength = replay->chainLength();
        load.busSize = replay->busSize();
        load.chainLengthFound = replay->chainLengthFound();
        load.sawChain = replay->sawChain();
        load.sawBus = replay->sawBus();
    }
    return load;
}

// On any failure m_problem holds the reason and m_fd is -1, which isOpen() reports.
CaptureFile::CaptureFile(const std::string &path)
{
    // Looked at before it is opened: the open of a named pipe would wait for a writer.
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0) {
        m_problem = std::strerror(errno);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        m_problem = notRegularFileReason(st.st_mode);
        return;
    }
    // An open interrupted by a signal is tried again. O_NONBLOCK keeps it from waiting should a
    // named pipe have taken the file's place since the look.
    do
        m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) {
        m_problem = std::strerror(errno);
        return;
    }
    // What was opened is what was looked at (it may have been replaced in between).
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // The reason is taken before the close, which may change errno. If st still says a regular
        // file, it was fstat that failed.
        m_problem = S_ISREG(st.st_mode) ? std::strerror(errno) : notRegularFileReason(st.st_mode);
        ::close(m_fd);
        // Marks the file as not open and keeps the destructor from closing the descriptor a second
        // time.
        m_fd = -1;
        return;
    }
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    m_size = uint64_t(st.st_size);
}

CaptureFile::~CaptureFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

uint64_t CaptureFile::position() const
{
    if (m_fd < 0)
        return 0;
    // Moving by 0 from the current offset only asks where it is. The file may have grown since it
    // was opened, so the answer is held to the size noted then.
    const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
    return at < 0 ? 0 : std::min(uint64_t(at), m_size);
}
