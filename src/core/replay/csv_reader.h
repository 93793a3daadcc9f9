// CSV captures: Saleae Logic 2's digital.csv, sigrok-cli's -O csv, and "time, then one column per channel".
#pragma once

#include "core/replay/capture_stream.h"
#include "core/replay/change_output.h"
#include "core/replay/input_blocks.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace CsvLimits
{
// The longest line; a longer one (a million columns) is refused with its line number.
inline constexpr size_t MaxLineBytes = 64 << 10;
// The most channel columns.
inline constexpr size_t MaxColumns = 4096;
// Comment and META lines before the first row of data.
inline constexpr size_t MaxHeaderLines = 1000;
} // namespace CsvLimits

class CsvReader final : public CaptureReader
{
public:
    // Reads the comments and the heading; null and `problem` when it cannot. `sampleRateHz`
    // (0: none) times the rows of a CSV with no time column, before a rate in its comments.
    static std::unique_ptr<CsvReader> open(std::unique_ptr<InputBlocks> input, uint64_t sampleRateHz,
                                           CaptureProblem *problem);
    // The start of a file looks like a CSV: its first line that is no comment has fields
    // separated by commas (or tabs). `complete`: `start` is all there is to look at.
    static bool looksLike(std::string_view start, bool complete);

    const CaptureHeader &header() const override { return m_header; }
    size_t read(std::span<LevelChange> out) override;
    const std::optional<CaptureProblem> &problem() const override { return m_problem; }
    bool stopped() const override { return m_input->status() == InputBlocks::Status::Stopped; }
    int64_t lastTime() const override { return m_time; }
    uint64_t unknownCount() const override { return m_out.unknownCount(); }
    uint64_t releasedCount() const override { return m_out.releasedCount(); }

private:
    enum class Next { Line, End, Pause };
    enum class TimeColumn { None, Samples, Scaled }; // rows are samples; sample numbers; times in a unit

    explicit CsvReader(std::unique_ptr<InputBlocks> input);
    Next line(std::string_view &text, bool mayPause);
    bool readHeader(uint64_t sampleRateHz);
    bool heading(const std::vector<std::string_view> &fields, const std::vector<std::string> &commentNames,
                 bool *isData);
    bool row(std::string_view text, size_t &n, std::span<LevelChange> out);
    bool fail(std::string reason);
    bool failAt(std::string reason, uint64_t line);

    std::unique_ptr<InputBlocks> m_input;
    std::unique_ptr<char[]> m_buffer;
    size_t m_pos = 0, m_end = 0;
    bool m_inputEnded = false;
    uint64_t m_line = 0; // of the line last returned

    CaptureHeader m_header;
    std::optional<CaptureProblem> m_problem;
    char m_separator = ',';
    TimeColumn m_timeColumn = TimeColumn::None;
    int64_t m_picosecondsPerUnit = 1; // of a scaled time column: ticks are picoseconds
    size_t m_columns = 0; // fields a row has
    bool m_triggerColumn = false; // sigrok's last column, not a channel
    std::string m_firstRow; // a row of data found while looking for the heading
    bool m_haveFirstRow = false;
    uint64_t m_firstRowLine = 0;
    std::vector<Level> m_rowLevels;
    std::vector<std::string_view> m_fields;
    ChangeOutput m_out; // the last row's levels, and its changes beyond the caller's span
    int64_t m_time = 0;
    int64_t m_rowIndex = 0;
    bool m_anyRow = false;
};
