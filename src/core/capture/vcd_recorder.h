// Recording port writes to a VCD file while they happen, from a thread of its own.
#pragma once

#include "core/capture/logic_trace.h"
#include "core/capture/vcd_stream.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The write path only puts samples into a LogicTrace ring (no allocation, no I/O); the recorder's
// thread turns them into value changes and writes them to the file in blocks. The ring holds
// DefaultCapacity samples, a quarter of a second of a real port writing once a microsecond: the
// page cache takes the text (about 12 bytes a write) far faster than that, and the longest the
// kernel makes a writer wait while it flushes dirty pages to a slow disk is a fifth of a second,
// so a disk that stalls for a moment costs nothing; a bigger ring would only hold memory (it is
// all mapped in while recording). A port that has no real-time duty (the simulated one) calls
// waitForRoom() before each write and so runs at the disk's pace; a write that finds the ring full
// anyway is counted lost. The file is written in place: when the disk fails it keeps everything
// that reached it, and the header's summary line says the recording did not finish.
//
// One thread records (open, begin, record, waitForRoom, finish); the recorder's thread only takes.
class VcdRecorder
{
public:
    static constexpr size_t DefaultCapacity = size_t(1) << 18; // samples, 8 bytes each: 2 MiB
    // Text written to the file at once: some 20,000 writes, so the system call is no cost.
    static constexpr size_t BlockBytes = size_t(1) << 18;

    explicit VcdRecorder(size_t capacity = DefaultCapacity) : m_capacity(capacity) {}
    ~VcdRecorder();
    VcdRecorder(const VcdRecorder &) = delete;
    VcdRecorder &operator=(const VcdRecorder &) = delete;

    // Allocates the buffers, creates `path` and writes the header. False (and `error`: the path and
    // the system's reason) when the recording cannot start; a file it created is removed again. A
    // regular file already at `path` is replaced, or with `replace` false left alone and refused
    // (checked as the file is created, so no file that appears meanwhile is lost either).
    bool open(const std::string &path, const LineMasks &masks, std::string *error = nullptr, bool replace = true);
    // The same to `fd`, open already and not this recorder's (standard output, a pipe to a reader
    // such as sigrok-cli): nothing is replaced or written over, so the header says there is no
    // summary, and finish() leaves `fd` open. `name` names it in errors.
    bool openStream(int fd, const std::string &name, const LineMasks &masks, std::string *error = nullptr);
    // Time 0 is `startNs`, where the lines are at the levels of `portValue` and BLINK; the
    // recorder's thread starts. Take `startNs` after open(): the first write then follows it closely.
    void begin(int64_t startNs, uint8_t portValue, bool blink);
    bool isRecording() const { return m_thread.joinable(); }

    // A port write at `timeNs` (same clock as begin's). Counted lost if the ring is full.
    void record(int64_t timeNs, uint8_t portValue, bool blink)
    {
        if (!m_trace.record({timeNs - m_startNs, portValue, blink, false}))
            ++m_lost;
        ++m_writes;
    }
    // A BLINK change between writes; false (nothing kept) if the ring is full.
    bool recordBlink(int64_t timeNs, uint8_t portValue, bool blink)
    {
        return m_trace.record({timeNs - m_startNs, portValue, blink, true});
    }
    // Returns once the ring has room for one more sample.
    void waitForRoom()
    {
        if (isRecording() && !m_trace.hasRoom())
            waitForRoomSlowly();
    }

    // Writes what is left, the closing time line and the summary, and closes the file. False (and
    // `error`) when the disk failed, now or earlier: the file then holds the first savedWrites()
    // in full, each with every line change it made.
    bool finish(std::string *error = nullptr);

    // Figures while recording and after finish().
    const std::string &path() const { return m_path; }
    int64_t startNs() const { return m_startNs; }
    uint64_t writes() const { return m_writes; } // port writes recorded
    uint64_t lostWrites() const { return m_lost; } // of them, found the ring full
    // Reached the file with all their changes.
    uint64_t savedWrites() const { return m_saved.load(std::memory_order_relaxed); }
    uint64_t fileBytes() const { return m_bytes.load(std::memory_order_relaxed); }
    // The disk refused a write; finish() tells why.
    bool hasFailed() const { return m_failed.load(std::memory_order_acquire); }

private:
    void run();
    bool writeOut(const char *data, size_t size, size_t *written = nullptr);
    void fail(int error);
    void waitForRoomSlowly();
    void close();
    bool prepare(const std::string &path, const LineMasks &masks, std::string *error);

    size_t m_capacity;
    LogicTrace m_trace;
    VcdStream m_vcd;
    std::unique_ptr<char[]> m_text; // the recorder thread's block of text
    // For each chunk of text in the block (a time line and its changes, one per sample that
    // changed a line), the port writes taken into the block up to it: where the disk takes only
    // part of a block, the writes whose chunks it took whole. BlockBytes / 6 entries: 0.7 MiB.
    std::unique_ptr<uint32_t[]> m_chunkWrites;
    std::string m_path;
    int m_fd = -1;
    bool m_ownsFd = true; // false: a stream the caller owns, written to but never closed
    int64_t m_startNs = 0;
    uint8_t m_startValue = 0;
    bool m_startBlink = true;
    uint64_t m_writes = 0;
    uint64_t m_lost = 0;
    std::string m_error; // written by the recorder's thread before m_failed, read after it ends

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_work; // wakes the recorder's thread: stop, or a writer waits
    std::condition_variable m_room; // wakes the recording thread waiting for room
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_writerWaits{false};
    std::atomic<bool> m_failed{false};
    std::atomic<uint64_t> m_saved{0};
    std::atomic<uint64_t> m_bytes{0};
};
