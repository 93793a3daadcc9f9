// The real character-device calls.
#include "core/ports/device_calls.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace
{
// A reentrant name look-up, its buffer grown while the entry does not fit (a group of many
// members), up to a bound.
template <class Call> bool lookUp(std::vector<char> &buffer, Call call)
{
    for (;;) {
        const int error = call(buffer);
        // The _r look-ups return their error number instead of setting errno. Zero also covers an
        // id with no entry, which leaves the found pointer null, so callers test that pointer too.
        if (error != ERANGE)
            return error == 0;
        // Starting from 4096 bytes, eight doublings reach 1 MiB; that size is tried once before
        // giving up. The buffer must not start empty, since doubling zero would never end the
        // loop.
        if (buffer.size() >= (1u << 20))
            return false;
        buffer.resize(buffer.size() * 2);
    }
}

class LinuxDeviceCalls final : public DeviceCalls
{
public:
    int open(const char *path, int flags) override { return ::open(path, flags); }
    int ioctl(int fd, unsigned long request, void *arg) override { return ::ioctl(fd, request, arg); }
    int close(int fd) override { return ::close(fd); }

    DeviceNode node(const char *path) override
    {
        struct stat st {
        };
        if (::stat(path, &st) != 0)
            return {};
        DeviceNode node;
        node.known = true;
        // Drops the file type bits: a character device's 020660 becomes 0660.
        node.mode = st.st_mode & 07777;
        // The numbers go in first, so a look-up that fails or finds no name leaves them standing.
        node.owner = std::to_string(st.st_uid);
        node.group = std::to_string(st.st_gid);
        std::vector<char> buffer(4096);
        passwd user{};
        passwd *foundUser = nullptr;
        if (lookUp(buffer,
                   [&](std::vector<char> &b) { return ::getpwuid_r(st.st_uid, &user, b.data(), b.size(), &foundUser); })
            && foundUser)
            node.owner = foundUser->pw_name;
        group groupEntry{};
        group *foundGroup = nullptr;
        // The owner's name must already be copied into the node here: pw_name points into the
        // buffer this look-up overwrites.
        if (lookUp(buffer,
                   [&](std::vector<char> &b) {
                       return ::getgrgid_r(st.st_gid, &groupEntry, b.data(), b.size(), &foundGroup);
                   })
            && foundGroup)
            node.group = foundGroup->gr_name;
        return node;
    }
};
} // namespace

DeviceCalls &linuxDeviceCalls()
{
    static LinuxDeviceCalls calls;
    return calls;
}
