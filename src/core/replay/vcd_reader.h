// Value Change Dump files from any writer, read as whitespace-separated tokens in fixed-size blocks.
#pragma once

#include "core/replay/capture_stream.h"
#include "core/replay/change_output.h"
#include "core/replay/input_blocks.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace VcdLimits
{
// The longest word (identifier, name, value, timestamp) outside $comment, $date, $version and
// unknown sections, whose words are skipped whatever their length.
inline constexpr size_t MaxTokenBytes = 4096;
// The most 1-bit channels the variables may declare (each bit of a vector is one).
inline constexpr size_t MaxChannels = 65'536;
// The most bytes of channel names together (dotted paths and bit suffixes).
inline constexpr size_t MaxNameBytes = size_t(8) << 20;
// A vector wider than this is ignored, as reals and strings are: it is no line of a bus.
inline constexpr uint32_t MaxVectorBits = 1024;
// The most words of text before the first $ keyword (sigrok-cli's "META samplerate:" line).
inline constexpr size_t MaxLeadingWords = 64;
} // namespace VcdLimits

class VcdReader final : public CaptureReader
{
public:
    // Reads the header up to $enddefinitions; null and `problem` when it cannot.
    static std::unique_ptr<VcdReader> open(std::unique_ptr<InputBlocks> input, CaptureProblem *problem);
    // The start of a file looks like a VCD: a $ keyword of the header among its first words.
    static bool looksLike(std::string_view start);

    const CaptureHeader &header() const override { return m_header; }
    size_t read(std::span<LevelChange> out) override;
    const std::optional<CaptureProblem> &problem() const override { return m_problem; }
    bool stopped() const override { return m_input->status() == InputBlocks::Status::Stopped; }
    int64_t lastTime() const override { return m_time; }
    uint64_t unknownCount() const override { return m_out.unknownCount(); }
    uint64_t releasedCount() const override { return m_out.releasedCount(); }

private:
    // One declared variable an identifier stands for; `next` chains the others of the same one.
    struct Target {
        uint32_t firstChannel = 0;
        uint32_t width = 0; // 0: ignored (a real, a string, an event, a vector too wide)
        int32_t next = -1;
        int32_t last = -1; // of the chain this one heads
    };
    enum class Next { Token, End, Pause };

    explicit VcdReader(std::unique_ptr<InputBlocks> input);
    Next token(std::string_view &word, bool mayPause);
    bool refill(size_t keepFrom);
    bool readHeader();
    bool skipSection(); // to the $end of a section whose words are not kept
    bool sectionText(std::string *text, size_t maxBytes); // its words joined by spaces
    bool declareVariable();
    bool readTimescale();
    int32_t findId(std::string_view id) const;
    void addId(std::string_view id, int32_t target);
    bool fail(std::string reason);
    bool failAt(std::string reason, uint64_t line);
    bool failEnded(std::string_view where);
    // A change of one identifier: `value` is the level characters, MSB first.
    bool change(std::string_view value, std::string_view id, size_t &n, std::span<LevelChange> out);

    std::unique_ptr<InputBlocks> m_input;
    std::unique_ptr<char[]> m_buffer;
    size_t m_pos = 0, m_end = 0;
    bool m_inputEnded = false;
    uint64_t m_line = 1; // of the next byte at m_pos
    uint64_t m_tokenLine = 1; // of the word last returned
    bool m_longWord = false; // the word last returned was cut at MaxTokenBytes
    bool m_allowLong = false; // words in skipped sections may be of any length

    CaptureHeader m_header;
    std::optional<CaptureProblem> m_problem;
    std::vector<std::string> m_scopes;
    std::vector<Target> m_targets;
    // Identifiers of one or two characters (nearly all) by table, the rest by map.
    std::vector<int32_t> m_shortIds;
    std::unordered_map<std::string, int32_t> m_longIds;
    size_t m_nameBytes = 0;
    ChangeOutput m_out;
    int64_t m_time = 0;
};
