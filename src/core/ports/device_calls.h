// The character-device calls the ppdev backend makes (and the kernel's SPI and I2C bus devices take the same), behind an interface tests fake.
#pragma once

#include <string>

// Who may open a device node, as `ls -l` shows it: for telling a user who was refused it what to do.
struct DeviceNode {
    bool known = false; // false: the node could not be looked at
    std::string owner; // "root"; the number where no name is known
    std::string group; // "i2c"
    unsigned mode = 0; // the permission bits, 0660
};

// open, ioctl and close as the system offers them: -1 with errno set on failure.
class DeviceCalls
{
public:
    virtual ~DeviceCalls() = default;
    virtual int open(const char *path, int flags) = 0;
    virtual int ioctl(int fd, unsigned long request, void *arg) = 0;
    virtual int close(int fd) = 0;
    // The owner, group and mode of the node at `path`, without opening it; not known by default.
    virtual DeviceNode node(const char *path)
    {
        (void)path;
        return {};
    }
};

// The real calls. The program's main passes them in; nothing defaults to them.
DeviceCalls &linuxDeviceCalls();
