// The real character-device calls.
#include "core/ports/device_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
// Passes each call straight to the system call of the same name, so results and errno reach the
// caller unchanged; one stateless object serves every caller.
class LinuxDeviceCalls final : public DeviceCalls
{
public:
    int open(const char *path, int flags) override { return ::open(path, flags); }
    int ioctl(int fd, unsigned long request, void *arg) override { return ::ioctl(fd, request, arg); }
    int close(int fd) override { return ::close(fd); }
};
} // namespace

DeviceCalls &linuxDeviceCalls()
{
    static LinuxDeviceCalls calls;
    return calls;
}
