// The fake processor port I/O every suite shares.
#include "support/fake_port_io.h"

#include <algorithm>
#include <cerrno>

namespace
{
// The calls work on the one state object behind fakePortIo() and keep nothing themselves, so a
// test can set answers and read the logs while the code under test holds the PortIo.
class FakePortIo final : public PortIo
{
public:
    bool available() const override { return fakePortIo().available; }
    int ioperm(unsigned long from, unsigned long, bool on) override
    {
        FakePortIoState &fake = fakePortIo();
        ++fake.ioperms;
        // A set iopermErrno refuses only requests for access; giving access back still succeeds.
        if (on && fake.iopermErrno) {
            errno = fake.iopermErrno;
            return -1;
        }
        // Erasing removes every equal entry: two grants of 0x378 and one release leave none.
        if (on)
            fake.granted.push_back(from);
        else
            std::erase(fake.granted, from);
        return 0;
    }
    uint8_t inb(uint16_t port) override
    {
        const auto it = fakePortIo().registers.find(port);
        return it == fakePortIo().registers.end() ? 0xFF : it->second;
    }
    void outb(uint8_t value, uint16_t) override { fakePortIo().written.push_back(value); }
};
} // namespace

FakePortIoState &fakePortIo()
{
    static FakePortIoState fake;
    return fake;
}

PortIo &fakePortIoCalls()
{
    static FakePortIo io;
    return io;
}

void addFakeIoPort(uint16_t base, uint8_t status)
{
    fakePortIo().registers[base] = 0x02;
    fakePortIo().registers[uint16_t(base + 1)] = status;
}
