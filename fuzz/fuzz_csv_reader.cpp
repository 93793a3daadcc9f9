// Fuzzes the CSV reader: any bytes give a heading or a problem, then changes in time order that
// do not depend on how many the caller takes at a time.
#include "capture_fuzzing.h"
#include "core/replay/csv_reader.h"

#include <memory>

using namespace CaptureFuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    requireSameWhateverTheSpan([bytes](CaptureProblem *problem) {
        // A rate for the layouts that have no time column, so their rows are read too.
        return CsvReader::open(std::make_unique<InputBlocks>(memoryFile(bytes), true, nullptr), 1'000'000, problem);
    });
    return 0;
}
