// Fuzzes the VCD reader: any bytes give a header or a problem, then changes in time order that
// do not depend on how many the caller takes at a time.
#include "capture_fuzzing.h"
#include "core/replay/vcd_reader.h"

#include <memory>

using namespace CaptureFuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    requireSameWhateverTheSpan([bytes](CaptureProblem *problem) {
        return VcdReader::open(std::make_unique<InputBlocks>(memoryFile(bytes), true, nullptr), problem);
    });
    return 0;
}
