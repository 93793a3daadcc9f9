// Fuzzes the CSV reader: any bytes give a heading or a problem, then changes in time order that
// do not depend on how many the caller takes at a time.
#include "capture_fuzzing.h"
#include "core/replay/csv_reader.h"

#include <memory>

using namespace CaptureFuzzing;

namespace
{
uint64_t readOnce(std::string_view bytes, size_t span, bool *opened)
{
    CaptureProblem problem;
    // A rate for the layouts that have no time column, so their rows are read too.
    auto reader = CsvReader::open(std::make_unique<InputBlocks>(memoryFile(bytes), true, nullptr), 1'000'000, &problem);
    *opened = reader != nullptr;
    if (!reader) {
        require(!problem.reason.empty());
        return 0;
    }
    return readChecked(*reader, span);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    bool opened = false, again = false;
    const uint64_t one = readOnce(bytes, 1, &opened);
    const uint64_t many = readOnce(bytes, 997, &again);
    require(opened == again && one == many);
    return 0;
}
