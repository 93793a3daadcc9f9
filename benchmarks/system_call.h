// One system call on this machine, to set beside the per-write figures that leave the hardware's own calls out.
#pragma once

#include <benchmark/benchmark.h>

#include <sys/ioctl.h>
#include <unistd.h>

// The GPIO lines backend makes one ioctl per port write (the kernel's set-values call) and the USB
// adapter a few per USB write (libusb submits and reaps a transfer); the per-write figures of the
// backends over counting fakes leave them out. This is what one ioctl that does almost nothing
// (the bytes waiting in an empty pipe) costs here: a floor for the call each real write adds.
inline void BM_OneSystemCall(benchmark::State &state)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    int waiting = 0;
    for (auto _ : state) {
        ::ioctl(fds[0], FIONREAD, &waiting);
        benchmark::DoNotOptimize(waiting);
    }
    ::close(fds[0]);
    ::close(fds[1]);
}
BENCHMARK(BM_OneSystemCall)->Unit(benchmark::kNanosecond);
