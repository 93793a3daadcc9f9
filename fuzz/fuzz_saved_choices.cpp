// Fuzzes the saved hardware choices: any file gives each address a choice within bounds or a
// reason, and saving what was read keeps the other address's choice as it was.
#include "core/choices/saved_choices.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
void require(bool condition)
{
    if (!condition)
        std::abort();
}

const std::string &filePath()
{
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_saved_choices.XXXXXX";
        const int fd = ::mkstemp(name);
        require(fd >= 0);
        ::close(fd);
        return std::string(name);
    }();
    return path;
}

void writeWhole(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    require(f != nullptr);
    require(std::fwrite(data, 1, size, f) == size);
    require(std::fclose(f) == 0);
}

bool sameRead(const SavedChoices::Read &a, const SavedChoices::Read &b)
{
    return a.choice == b.choice && a.problem.problem == b.problem.problem && a.problem.detail == b.problem.detail;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &path = filePath();
    writeWhole(path, data, size);
    SavedChoices saved(path);

    const SavedChoices::Read lpt1 = saved.read(Lpt1Base), lpt2 = saved.read(Lpt2Base);
    for (const SavedChoices::Read *read : {&lpt1, &lpt2}) {
        if (read->problem.failed())
            require(read->choice.automatic());
        require(read->choice.factoryId.size() <= SavedChoices::MaxIdLength);
        require(read->choice.device.size() <= SavedChoices::MaxDeviceLength);
        require(read->choice.settings.size() <= SavedChoices::MaxSettingsLength);
    }
    if (lpt1.problem.failed() || lpt2.problem.failed())
        return 0;

    // Saved again as read, LPT1's choice reads back the same, and LPT2's stays as it was.
    require(!saved.save(Lpt1Base, lpt1.choice).failed());
    require(sameRead(saved.read(Lpt1Base), lpt1));
    require(sameRead(saved.read(Lpt2Base), lpt2));
    // Another choice for LPT1 leaves LPT2's too.
    const PortSelection other{"gpio-lines", "/dev/gpiochip3", "lines=1,2,3,4,5,6;i2c=open-drain"};
    require(!saved.save(Lpt1Base, other).failed());
    require(saved.read(Lpt1Base).choice == other);
    require(sameRead(saved.read(Lpt2Base), lpt2));
    return 0;
}
