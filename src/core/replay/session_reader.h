// sigrok session files (.sr, srzip versions 1 and 2) read through libzip, chunk by chunk in blocks.
#pragma once

#include "core/replay/capture_stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_file;

namespace SessionLimits
{
// The metadata entry is a short INI text; a larger one is no session's.
inline constexpr uint64_t MaxMetadataBytes = 64 << 10;
// Bytes of one sample: 8 hold the 64 logic channels sigrok's devices have at most.
inline constexpr uint32_t MaxUnitSize = 8;
} // namespace SessionLimits

class SessionReader final : public CaptureReader
{
public:
    // Opens the archive on a duplicate of `fd` (which must be seekable) and reads its metadata;
    // null and `problem` when it cannot. `sampleRateHz` stands in for a rate the session lacks;
    // `saleaeHint`: the name says .sal, which a zip without sigrok's metadata then is told to be.
    static std::unique_ptr<SessionReader> open(int fd, uint64_t sampleRateHz, bool saleaeHint, CaptureProblem *problem);
    ~SessionReader() override;

    const CaptureHeader &header() const override { return m_header; }
    size_t read(std::span<LevelChange> out) override;
    const std::optional<CaptureProblem> &problem() const override { return m_problem; }
    bool stopped() const override { return false; }
    int64_t lastTime() const override { return m_sample > 0 ? m_sample - 1 : 0; }
    uint64_t unknownCount() const override { return 0; }
    uint64_t releasedCount() const override { return 0; }

private:
    SessionReader() = default;
    bool readMetadata(uint64_t sampleRateHz, bool saleaeHint, CaptureProblem *problem);
    bool findChunks(const std::string &capturefile, CaptureProblem *problem);
    bool fail(std::string reason);
    bool nextBlock(); // the next block of samples into m_block, opening chunks as needed
    void changesOf(uint64_t value, size_t &n, std::span<LevelChange> out);

    zip *m_archive = nullptr;
    CaptureHeader m_header;
    std::optional<CaptureProblem> m_problem;
    uint32_t m_unitSize = 1;
    std::vector<uint8_t> m_bits; // each channel's bit in a sample
    uint64_t m_mask = 0; // the bits of the channels
    std::vector<uint64_t> m_chunks; // the archive's indexes of the chunks, in order
    struct Chunk {
        std::string name;
        uint64_t size = 0; // as its entry states
        uint64_t read = 0;
    };
    size_t m_chunkAt = 0;
    Chunk m_chunk;
    zip_file *m_file = nullptr;
    std::unique_ptr<uint8_t[]> m_block;
    size_t m_blockBytes = 0, m_blockAt = 0; // whole samples in the block, the next one's offset
    bool m_ended = false;
    int64_t m_sample = 0; // index of the next sample
    uint64_t m_value = 0; // the levels of the last sample (valid once m_sample > 0)
    // Changes of one sample that did not fit in the caller's span.
    LevelChange m_pending[64];
    size_t m_pendingCount = 0, m_pendingAt = 0;
};
