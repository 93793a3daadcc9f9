// The fake ppdev system calls every suite shares.
#include "support/fake_ppdev.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

namespace
{
int fakeOpen(const char *path, int)
{
    fakePpdev().openedPath = path;
    if (fakePpdev().openErrno) {
        errno = fakePpdev().openErrno;
        return -1;
    }
    return 42;
}

int fakeIoctl(int, unsigned long request, void *arg)
{
    FakePpdev &fake = fakePpdev();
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
    if (request == PPRSTATUS)
        *static_cast<unsigned char *>(arg) = fake.status;
    if (request == PPRCONTROL)
        *static_cast<unsigned char *>(arg) = fake.control;
    return 0;
}

int fakeClose(int) { return 0; }
} // namespace

FakePpdev &fakePpdev()
{
    static FakePpdev fake;
    return fake;
}

const PpdevSystem &fakePpdevSystem()
{
    static const PpdevSystem sys{fakeOpen, fakeIoctl, fakeClose};
    return sys;
}

FakeKernelPorts::FakeKernelPorts(const QStringList &entries)
{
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
    list.push_back(std::make_unique<PpdevFactory>(PpdevSettings{procRoot, devDir, &fakePpdevSystem()}));
    return list;
}
