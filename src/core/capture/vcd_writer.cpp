// The VCD header, value changes and time compression of a logic trace.
#include "core/capture/vcd_writer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>

// Turns a trace held in memory into one VCD text, its samples in index order between the header
// and the closing time line. saveVcd sends that text through a temporary file, so `path` is
// replaced only after the stream has flushed without error.
void writeVcd(std::ostream &out, const LogicTrace &trace, const LineMasks &masks)
{
    VcdStream vcd(out, trace.startNs(), masks);
    vcd.header(trace.isEmpty() || trace.at(0).blink,
               trace.dropped() ? std::to_string(trace.dropped()) + " older writes were dropped from the trace" : "");
    for (size_t i = 0; i < trace.size(); ++i)
        vcd.sample(trace.at(i));
    vcd.end();
}

bool saveVcd(const std::string &path, const LogicTrace &trace, const LineMasks &masks, std::string *error)
{
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out)
            writeVcd(out, trace, masks);
        // Pushes buffered text out before the check below, so a full disk shows up here and not
        // after the rename.
        out.flush();
        if (!out) {
            if (error)
                *error = temp + ": " + std::strerror(errno);
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        if (error)
            *error = path + ": " + ec.message();
        // Reuses `ec`, so the rename's message has to be taken before this call.
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}
