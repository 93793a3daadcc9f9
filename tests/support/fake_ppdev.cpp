// The fake ppdev system calls every suite shares.
#include "support/fake_ppdev.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

namespace
{
// Answers a parallel port's open, ioctl and close from the shared state behind fakePpdev(), which
// a test fills beforehand and inspects afterwards. FakeKernelPorts writes the directory tree that
// stands for the kernel's port list, and fakePpdevBackends() joins such a tree to these calls in a
// one-entry backend list.
class FakeDeviceCalls final : public DeviceCalls
{
public:
    int open(const char *path, int) override
    {
        fakePpdev().openedPath = path;
        if (fakePpdev().openErrno) {
            errno = fakePpdev().openErrno;
            return -1;
        }
        // Any value below 500 would do: RoutingDeviceCalls sends descriptors from 500 up to the
        // fake buses.
        return 42;
    }

    int ioctl(int, unsigned long request, void *arg) override
    {
        FakePpdev &fake = fakePpdev();
        // Tested first, so a refused PPWDATA records no byte and a refused PPRSTATUS is not
        // counted.
        if (request == fake.failRequest) {
            errno = fake.failErrno;
            return -1;
        }
        if (request == PPWDATA) {
            if (fake.writeErrno) {
                errno = fake.writeErrno;
                return -1;
            }
            fake.written.push_back(*static_cast<unsigned char *>(arg));
        }
        if (request == PPRSTATUS) {
            ++fake.statusReads;
            *static_cast<unsigned char *>(arg) = fake.status;
        }
        return 0;
    }

    int close(int) override { return 0; }
};
} // namespace

FakePpdev &fakePpdev()
{
    static FakePpdev fake;
    return fake;
}

DeviceCalls &fakeDeviceCalls()
{
    static FakeDeviceCalls calls;
    return calls;
}

FakeKernelPorts::FakeKernelPorts(const QStringList &entries)
{
    // "parport0=888\t1912" becomes parport0/base-addr holding "888\t1912" and a newline; an entry
    // without "=" gets a file with just the newline.
    for (const QString &entry : entries) {
        const QString name = entry.section('=', 0, 0);
        QDir(m_dir.path()).mkpath(name);
        QFile f(m_dir.path() + "/" + name + "/base-addr");
        if (f.open(QIODevice::WriteOnly))
            f.write(entry.section('=', 1).toUtf8() + "\n");
    }
}

PortBackendFactories fakePpdevBackends(const std::string &procRoot, const std::string &devDir)
{
    PortBackendFactories list;
    list.push_back(std::make_unique<PpdevFactory>(fakeDeviceCalls(), PpdevSettings{procRoot, devDir}));
    return list;
}
