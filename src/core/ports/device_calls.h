// The character-device calls the ppdev backend makes (and the kernel's SPI and I2C bus devices take the same), behind an interface tests fake.
#pragma once

// open, ioctl and close as the system offers them: -1 with errno set on failure.
class DeviceCalls
{
public:
    virtual ~DeviceCalls() = default;
    virtual int open(const char *path, int flags) = 0;
    virtual int ioctl(int fd, unsigned long request, void *arg) = 0;
    virtual int close(int fd) = 0;
};

// The real calls. The program's main passes them in; nothing defaults to them.
DeviceCalls &linuxDeviceCalls();
