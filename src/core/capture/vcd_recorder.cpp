// The recorder's thread: taking samples from the ring, formatting them and writing the file.
#include "core/capture/vcd_recorder.h"

#include "core/files/file_kind.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// How long the recorder's thread sleeps when the ring is empty: what reaches the disk lags the
// port by at most this, and an idle recording wakes the CPU only this often.
constexpr auto kIdleWake = std::chrono::milliseconds(10);

std::string reason(const std::string &path, int error) { return path + ": " + std::strerror(error); }
} // namespace

VcdRecorder::~VcdRecorder() { finish(); }

bool VcdRecorder::prepare(const std::string &path, const LineMasks &masks, std::string *error)
{
    finish();
    m_path = path;
    m_writes = m_lost = 0;
    m_saved = m_bytes = 0;
    m_failed = m_stop = m_writerWaits = false;
    m_error.clear();
    m_vcd = VcdStream(masks);
    if (!m_trace.allocate(m_capacity)) {
        if (error)
            *error = reason(path, errno);
        return false;
    }
    m_text = std::make_unique_for_overwrite<char[]>(BlockBytes);
    m_chunkWrites = std::make_unique_for_overwrite<uint32_t[]>(BlockBytes / VcdStream::MinChunkBytes);
    return true;
}

bool VcdRecorder::openStream(int fd, const std::string &name, const LineMasks &masks, std::string *error)
{
    if (!prepare(name, masks, error))
        return false;
    m_fd = fd;
    m_ownsFd = false;
    const std::string header = VcdStream::header(true);
    if (!writeOut(header.data(), header.size())) {
        if (error)
            *error = m_error;
        close();
        return false;
    }
    return true;
}

bool VcdRecorder::open(const std::string &path, const LineMasks &masks, std::string *error, bool replace)
{
    if (!prepare(path, masks, error))
        return false;
    m_ownsFd = true;
    const bool existed = ::access(path.c_str(), F_OK) == 0;
    // Without blocking, and emptied only once it is known to be a regular file: a named pipe
    // would hold the window until a reader came, a device would take writes without end.
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | (replace ? 0 : O_EXCL), 0666);
    if (m_fd < 0) {
        const int openError = errno;
        struct stat there = {};
        if (error)
            *error = ::stat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode)
                         ? path + ": " + notRegularFileReason(there.st_mode)
                         : reason(path, openError);
        close();
        return false;
    }
    struct stat opened = {};
    if (::fstat(m_fd, &opened) != 0 || !S_ISREG(opened.st_mode) || ::ftruncate(m_fd, 0) != 0) {
        if (error)
            *error = S_ISREG(opened.st_mode) || opened.st_mode == 0
                         ? reason(path, errno)
                         : path + ": " + notRegularFileReason(opened.st_mode);
        close();
        return false;
    }
    const std::string header = VcdStream::header();
    if (!writeOut(header.data(), header.size())) {
        if (error)
            *error = m_error;
        // A file this call created holds nothing worth keeping and goes again; one that was
        // there before stays.
        if (!existed)
            ::unlink(path.c_str());
        close();
        return false;
    }
    return true;
}

void VcdRecorder::begin(int64_t startNs, uint8_t portValue, bool blink)
{
    if (m_fd < 0 || isRecording())
        return;
    m_startNs = startNs;
    m_startValue = portValue;
    m_startBlink = blink;
    m_thread = std::thread(&VcdRecorder::run, this);
}

void VcdRecorder::run()
{
    char *const text = m_text.get();
    uint32_t *const chunkWrites = m_chunkWrites.get();
    size_t used = m_vcd.begin(m_startValue, m_startBlink, text);
    uint32_t formatted = 0; // port writes in `text`
    size_t chunks = 0; // chunks of text in `text`
    chunkWrites[chunks++] = 0;
    // Writes that changed no line add no text, but are in the file all the same once the text
    // after them is. Where the disk takes only part of the block, the writes it holds in full are
    // those up to the last chunk that ends within what it took.
    auto flush = [&] {
        size_t written = 0;
        if (!hasFailed()) {
            if (used == 0 || writeOut(text, used, &written)) {
                m_saved.fetch_add(formatted, std::memory_order_relaxed);
            } else {
                // A chunk is whole when the next one starts at or before the cut; each starts with
                // '#' and no other text holds one.
                const size_t whole = size_t(std::count(text + 1, text + std::min(written + 1, used), '#'));
                if (whole > 0)
                    m_saved.fetch_add(chunkWrites[std::min(whole, chunks) - 1], std::memory_order_relaxed);
            }
        }
        used = 0;
        formatted = 0;
        chunks = 0;
    };
    for (;;) {
        // Stop is read before the ring: whatever was recorded before it was set is then seen.
        const bool stopping = m_stop.load(std::memory_order_acquire);
        const LogicTrace::Pending pending = m_trace.pending();
        if (pending.size() == 0) {
            flush();
            if (stopping)
                break;
            std::unique_lock lock(m_mutex);
            m_work.wait_for(lock, kIdleWake, [this] { return m_stop.load() || m_writerWaits.load(); });
            continue;
        }
        if (!hasFailed()) {
            for (std::span<const uint64_t> run : {pending.first, pending.second})
                for (const uint64_t word : run) {
                    if (used + VcdStream::MaxChunkBytes > BlockBytes || formatted == UINT32_MAX)
                        flush();
                    const TraceSample s = LogicTrace::unpack(word);
                    const size_t chunk = m_vcd.sample(s, text + used);
                    used += chunk;
                    formatted += !s.blinkOnly;
                    if (chunk)
                        chunkWrites[chunks++] = formatted;
                }
        } // else: the file is lost; take the samples so the recording thread never waits
        m_trace.consume(pending.size());
        if (m_writerWaits.load()) {
            const std::lock_guard lock(m_mutex);
            m_room.notify_one();
        }
    }
    used = m_vcd.end(text); // the closing time line: no write of its own
    flush();
}

bool VcdRecorder::writeOut(const char *data, size_t size, size_t *written)
{
    while (size) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(n < 0 ? errno : ENOSPC);
            return false;
        }
        data += n;
        size -= size_t(n);
        if (written)
            *written += size_t(n);
        m_bytes.fetch_add(uint64_t(n), std::memory_order_relaxed);
    }
    return true;
}

void VcdRecorder::fail(int error)
{
    m_error = reason(m_path, error);
    m_failed.store(true, std::memory_order_release);
}

void VcdRecorder::waitForRoomSlowly()
{
    std::unique_lock lock(m_mutex);
    // The flag is set before the ring is looked at again and the recorder's thread looks at the
    // flag after giving slots back (both sequentially consistent), so one of them sees the other.
    m_writerWaits.store(true);
    m_work.notify_one();
    m_room.wait(lock, [this] { return m_trace.hasRoom(); });
    m_writerWaits.store(false);
}

bool VcdRecorder::finish(std::string *error)
{
    if (m_fd < 0)
        return true;
    if (m_thread.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stop.store(true, std::memory_order_release);
        }
        m_work.notify_one();
        m_thread.join();
    }
    bool ok = !hasFailed();
    if (ok && m_ownsFd) {
        // The header's summary line, at a fixed place with a fixed width. A file that cannot be
        // written at an offset (a pipe) keeps the "not written" line.
        const std::string line = m_vcd.summary(savedWrites(), m_lost);
        if (::pwrite(m_fd, line.data(), line.size(), off_t(VcdStream::summaryOffset())) < 0 && errno != ESPIPE)
            fail(errno);
    }
    if (m_ownsFd && ::close(m_fd) != 0 && !hasFailed())
        fail(errno);
    m_fd = -1;
    ok = !hasFailed();
    if (!ok && error)
        *error = m_error;
    close();
    return ok;
}

void VcdRecorder::close()
{
    if (m_fd >= 0 && m_ownsFd)
        ::close(m_fd);
    m_fd = -1;
    m_trace.release();
    m_text.reset();
    m_chunkWrites.reset();
}
