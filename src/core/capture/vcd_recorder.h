// Recording port writes to a VCD file while they happen: buffered, bounded, failure-safe.
#pragma once

#include "core/capture/logic_trace.h"
#include "core/capture/vcd_stream.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// The writes themselves go into the board's LogicTrace (a fixed ring, no allocation, no I/O on
// the write path); drain(), called from a timer, turns the samples taken since the last drain
// into value changes and hands them to the file in one buffered write. Memory is the ring and the
// file buffer, however long the recording runs; writes the ring overwrote before a drain reached
// them are counted and noted in the file. The file is written in place, so when the disk fails
// it keeps everything that reached it.
class VcdRecorder
{
public:
    static constexpr size_t BufferBytes = size_t(1) << 20;

    // Creates `path` and writes the header; time 0 is the trace's start. False (and `error`) on failure.
    bool open(const std::string &path, const LogicTrace &trace, const LineMasks &masks, bool blinkHigh,
              std::string *error = nullptr);
    // Appends what the trace took since the last drain. False when the file refused it: the
    // recorder is then closed.
    bool drain(const LogicTrace &trace, std::string *error = nullptr);
    // Drains, ends the file and closes it.
    bool close(const LogicTrace &trace, std::string *error = nullptr);
    bool isOpen() const { return m_file != nullptr; }
    const std::string &path() const { return m_path; }
    uint64_t samplesWritten() const { return m_consumed - m_lost; }
    uint64_t samplesLost() const { return m_lost; }

private:
    bool fail(std::string *error);

    std::string m_path;
    std::vector<char> m_buffer;
    std::unique_ptr<std::ofstream> m_file;
    std::unique_ptr<VcdStream> m_vcd;
    uint64_t m_consumed = 0; // samples of the trace seen, lost ones included
    uint64_t m_lost = 0;
};
