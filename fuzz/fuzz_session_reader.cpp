// Fuzzes the sigrok session reader. Input starting "PK" is taken as the archive itself (libzip's
// parsing and ours of whatever it lets through); any other is the metadata text up to a NUL, then
// entries (a name selector, a 16-bit length, the bytes) written into a real archive, so that the
// fuzzer works on the metadata and the chunks rather than on checksums.
#include "capture_fuzzing.h"
#include "core/replay/session_reader.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <zip.h>

using namespace CaptureFuzzing;

namespace
{

std::string entryName(uint8_t selector)
{
    switch (selector % 16) {
    case 0:
        return "logic-1";
    case 13:
        return "analog-1-2-1";
    case 14:
        return "meta.json";
    case 15:
        return "version";
    default:
        return "logic-1-" + std::to_string(selector % 16);
    }
}

// The archive built from the input, as bytes.
std::string archiveOf(std::string_view input)
{
    char path[] = "/tmp/fuzz_session_XXXXXX";
    const int fd = mkstemp(path);
    require(fd >= 0);
    ::close(fd);
    int error = 0;
    zip_t *z = zip_open(path, ZIP_TRUNCATE, &error);
    require(z != nullptr);
    const size_t nul = input.find('\0');
    const std::string_view metadata = input.substr(0, nul);
    auto add = [&](const std::string &name, std::string_view bytes, bool stored) {
        zip_source_t *s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        require(s != nullptr);
        const zip_int64_t i = zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE);
        if (i < 0) {
            zip_source_free(s);
            return;
        }
        zip_set_file_compression(z, zip_uint64_t(i), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    };
    add("metadata", metadata, true);
    for (size_t at = nul == std::string_view::npos ? input.size() : nul + 1; at + 3 <= input.size();) {
        const uint8_t selector = uint8_t(input[at]);
        const size_t length = uint8_t(input[at + 1]) | size_t(uint8_t(input[at + 2])) << 8;
        at += 3;
        const std::string_view bytes = input.substr(at, length);
        at += bytes.size();
        add(entryName(selector), bytes, selector & 0x80);
    }
    require(zip_close(z) == 0);
    FILE *f = std::fopen(path, "rb");
    require(f != nullptr);
    std::string archive;
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;)
        archive.append(block, n);
    std::fclose(f);
    ::unlink(path);
    return archive;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const std::string archive = bytes.substr(0, 2) == "PK" ? std::string(bytes) : archiveOf(bytes);
    requireSameWhateverTheSpan([&archive](CaptureProblem *problem) {
        const int fd = memoryFile(archive);
        auto reader = SessionReader::open(fd, 1'000'000, false, problem);
        ::close(fd);
        return reader;
    });
    return 0;
}
