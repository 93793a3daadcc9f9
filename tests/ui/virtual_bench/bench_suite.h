// What the Virtual Bench's suites share: a fresh bus for each test, the program's windows on it, and the writes they make.
#pragma once

#include "app/backend_editors.h"
#include "core/choices/saved_choices.h"
#include "support/fake_ppdev.h"
#include "support/test_bus.h"
#include "support/test_program.h"
#include "ui/virtual_bench/virtual_bench.h"

#include <QObject>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>

class FormMain;
class HardwareDialog;
class QScreen;
class VirtualBoard;

// The kernel's list with parport0 at 0x378 when `kernelHasPort`, for the ppdev backend over the
// fake calls (backends()).
struct FakePorts {
    FakeKernelPorts proc;
    explicit FakePorts(bool kernelHasPort) : proc(kernelHasPort ? QStringList{"parport0=888\t1912"} : QStringList{}) {}
    PortBackendFactories backends() const { return fakePpdevBackends(proc.root(), "/dev-fake"); }
};

// One register write on `bus` with `spi` chosen as the chip type.
void writeRegister(Bus &bus, bool spi, int driver, uint8_t address, uint8_t data, bool global = false);
// The demonstration-like content: "S I" in plane 0, "P" in plane 1, blinking, on every chip, each
// write its own command as separate clicks would make them.
void writeDemonstration(Bus &bus, bool spi, int chips);

// The bench alone, its capture tapped into the test's port access as the program's windows do.
struct TappedBench {
    PortAccess &access;
    VirtualBench bench;
    TappedBench(Bus &bus, VirtualBoard &board);
    ~TappedBench();
};

// A suite's base: each test starts with fresh forms and a bus on the simulated port alone (a test
// renews it with fake backends, before it starts the program), and ends with the program, if it
// started it, gone — its windows, then its board — before the next test's bus is made.
class BenchSuite : public QObject
{
    Q_OBJECT

protected:
    // Clicks "Hardware…" and returns the dialog it opens, once it is shown (null if none is).
    HardwareDialog *openHardwareDialog(VirtualBench &bench);
    // The program as main builds it, on the test's port access with a board of its own (of the
    // sizes given), shown with the panel active — centred on `screen`, as the panel centres
    // itself on the screen the program starts on (null: the first). A program already running is
    // closed first.
    VirtualBench &startProgram(QScreen *screen = nullptr, int chainLength = VirtualBoard::DefaultChainLength,
                               int busSize = VirtualBoard::DefaultBusSize);
    // The running program's board.
    VirtualBoardFixture &programBoard() { return m_program->board; }
    // The program gone, its windows before its board. cleanup() does it; a test that starts the
    // program again, or renews the bus, closes it first.
    void closeProgram();
    // A file in a folder of the test's own that lasts until the program has closed, for what the
    // program may still write as it closes (a recording left running).
    QString filePath(const QString &name) const { return m_files->filePath(name); }

    FreshBus bus; // the simulated port only, unless a test renews it with fake backends
    QTemporaryDir m_settings;
    // The hardware choices the dialog saves: a file of this run, never the user's settings.
    SavedChoices m_store{m_settings.filePath("kld-testbench.conf").toStdString()};
    BackendEditors m_editors = standardBackendEditors();
    std::unique_ptr<QTemporaryDir> m_files;
    // After what it uses, so that it goes first.
    std::unique_ptr<TestProgram> m_program;
    FormMain *m_panel = nullptr;

private slots:
    void initTestCase();
    void init();
    void cleanup();
};
