// The PulseView session setup: its INI text and writing it beside a recording.
#include "core/capture/pulseview_setup.h"

#include "core/files/file_kind.h"
#include "core/protocol/port_wiring.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A decoder option as PulseView stores it: the GVariant's serialised bytes in a QSettings byte
// array, with the GVariant type. libsigrokdecode takes integer options as 64-bit integers ("x",
// little-endian); every byte is written as a \x escape, which QSettings reads back whatever
// follows it.
std::string int64Option(int64_t value)
{
    std::string bytes = "@ByteArray(";
    for (int i = 0; i < 8; ++i) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%x", unsigned(uint64_t(value) >> (8 * i)) & 0xFF);
        bytes += escaped;
    }
    return "value=" + bytes + ")\ntype=x\n";
}

const char *lineName(int line) { return PortWiring::Lines[line].name; }

// A decoder channel: PulseView numbers them as the first decoder lists them, required ones first;
// "initial_pin_state" 2 takes the level of the first sample.
std::string channel(int id, const char *name, const char *signal)
{
    const std::string key = "channel" + std::to_string(id) + "\\";
    std::string s = key + "name=" + name + "\n" + key + "initial_pin_state=2\n";
    if (signal)
        s += key + "assigned_signal_name=" + signal + "\n";
    return s;
}

std::string reason(const std::string &path, int error) { return path + ": " + std::strerror(error); }

} // namespace

std::string pulseViewSetupPath(const std::string &recordingPath)
{
    const size_t slash = recordingPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = recordingPath.rfind('.');
    std::string setup =
        dot != std::string::npos && dot > nameStart ? recordingPath.substr(0, dot) + ".pvs" : recordingPath + ".pvs";
    return setup == recordingPath ? std::string() : setup;
}

std::string pulseViewSetupText(int chainLength)
{
    // Groups and keys as PulseView's own "Save session setup" writes them; the view is left out,
    // so PulseView fits the whole recording into the window as it does for a file without one.
    std::string s = std::string(PulseViewSetupMark) + "\n[General]\ndecode_signals=2\nviews=0\nmeta_objs=0\n\n";
    s += "[decode_signal0]\nname=KLD7140\nenabled=true\nconversion_type=0\nconv_options=0\ndecoders=2\n";
    s += "decoder0\\id=spi\ndecoder0\\visible=true\ndecoder0\\options=0\n";
    s += "decoder1\\id=kld7140\ndecoder1\\visible=true\ndecoder1\\options=1\n";
    s += "decoder1\\option0\\name=chips\n";
    const std::string option = int64Option(chainLength);
    for (size_t start = 0; start < option.size();) {
        const size_t end = option.find('\n', start);
        s += "decoder1\\option0\\" + option.substr(start, end + 1 - start);
        start = end + 1;
    }
    // The spi decoder's channels: clk, then miso, mosi, cs.
    s += "channels=4\n";
    s += channel(0, "CLK", lineName(0));
    s += channel(1, "MISO", nullptr);
    s += channel(2, "MOSI", lineName(2));
    s += channel(3, "CS#", lineName(1));
    s += "\n[decode_signal1]\nname=KLD7141\nenabled=true\nconversion_type=0\nconv_options=0\ndecoders=2\n";
    s += "decoder0\\id=i2c\ndecoder0\\visible=true\ndecoder0\\options=0\n";
    s += "decoder1\\id=kld7141\ndecoder1\\visible=true\ndecoder1\\options=0\n";
    s += "channels=2\n";
    s += channel(0, "SCL", lineName(3));
    s += channel(1, "SDA", lineName(4));
    return s;
}

bool isOwnPulseViewSetup(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info = {};
    const std::string mark = PulseViewSetupMark;
    std::string start(mark.size(), '\0');
    const bool own = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
                     && ::read(fd, start.data(), start.size()) == ssize_t(start.size()) && start == mark;
    ::close(fd);
    return own;
}

bool writePulseViewSetup(const std::string &path, int chainLength, bool replace, std::string *error)
{
    // Without blocking, and emptied only once it is known to be a regular file, as the recording.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | (replace ? 0 : O_EXCL), 0666);
    if (fd < 0) {
        const int openError = errno;
        struct stat there = {};
        if (error)
            *error = ::stat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode)
                         ? path + ": " + notRegularFileReason(there.st_mode)
                         : reason(path, openError);
        return false;
    }
    struct stat opened = {};
    bool ok = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    if (!ok && error)
        *error = S_ISREG(opened.st_mode) || opened.st_mode == 0 ? reason(path, errno)
                                                                : path + ": " + notRegularFileReason(opened.st_mode);
    const std::string text = pulseViewSetupText(chainLength);
    if (ok && ::ftruncate(fd, 0) != 0) {
        ok = false;
        if (error)
            *error = reason(path, errno);
    }
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            if (error)
                *error = reason(path, n < 0 ? errno : ENOSPC);
        } else {
            done += size_t(n);
        }
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        if (error)
            *error = reason(path, errno);
    }
    return ok;
}
