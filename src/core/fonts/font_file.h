// The font file: its exact writer, a tolerant line reader, and reading and writing on disk.
#pragma once

#include "core/files/safe_replace.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The file the designer reads and writes, in the process's current directory.
inline constexpr std::string_view FontFileName = "KLD7140-1_fonts.txt";

// The whole file for a store: 24 blocks of "Font f ", five "Data 0xxxxxxx" lines and an empty
// line, every line ending CR LF (FontFileSize bytes for an 840-character store).
std::string fontFileText(std::string_view fontBits);
inline constexpr size_t FontFileSize = 2078;

// The number a header line names: the characters at positions 6 and 7 (1-based), blanks
// ignored, an optional sign, digits and a decimal point read as far as they form a number,
// rounded half to even; 0 when no digit is read ("Font 123" 12, "Font -1" -1, "Font5" 0).
int16_t fontHeaderNumber(std::string_view line);

// Applies a font file to a store line by line, fed in pieces of any size. Only the first 13
// bytes of a line can matter, so a line of any length costs no more memory than that. CR LF,
// a lone CR and a lone LF each end a line; the last line needs no line end.
class FontFileReader
{
public:
    explicit FontFileReader(std::string &fontBits) : m_bits(fontBits) {}
    void feed(std::string_view bytes);
    // Handles a last line that has no line end.
    void finish();
    // The font columns taken from "Data 0…" lines so far: 0 for a file with no font data.
    size_t columnsRead() const { return m_columnsRead; }

    static constexpr size_t UsefulLineLength = 13; // "Data 0" and seven pixels
    // Some editors start a UTF-8 file with this mark; it is not part of the first line.
    static constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

private:
    void handleLine(std::string_view line);
    // Drops a byte-order mark at the very start of the file; returns the bytes after it.
    std::string_view skipByteOrderMark(std::string_view bytes);

    std::string &m_bits;
    bool m_pastMark = false; // the start of the file has been checked for a byte-order mark
    size_t m_markLength = 0; // bytes of the mark seen so far at the start
    char m_line[UsefulLineLength] = {};
    size_t m_lineLength = 0; // bytes seen on the current line, capped at UsefulLineLength
    bool m_afterCr = false; // an LF right after a CR belongs to the same line end
    size_t m_columnsRead = 0;
    bool BlockValid = false;
    int16_t BlockFont = 0;
    int16_t BlockColumn = 0;
};

// Applies a whole font file held in memory (tests, fuzzing).
void applyFontFileText(std::string_view bytes, std::string &fontBits);

// The outcome of a file operation; on failure `path` is the absolute path and `reason` the
// system's explanation, or a plain one of our own.
struct FontFileResult {
    // What a failed write left at the path (see SafeReplaceResult).
    using Left = SafeReplaceResult::Left;

    bool ok = true;
    std::string path;
    std::string reason;
    Left left = Left::NoFile;
    size_t bytesWritten = 0;
    std::string restoreReason;
    size_t columnsRead = 0; // a read: the font columns the file gave (0: it holds no font data)
};

// Replaces the regular file at `path` with the store; anything else at the path (a named pipe, a
// device, a directory) is left alone and reported. Where the folder takes new files, the content
// goes to a temporary file beside the old one first and replaces it only once complete, so a
// failure leaves the old file intact. Where it does not (a read-only folder holding a file the
// user may write), the file is rewritten in place, keeping its owner and hard links: a file-size
// limit or a full disk then fails before any byte changes, a write that still fails part-way puts
// the earlier bytes back, and the result says which happened. `calls` are the system calls of the
// in-place rewrite.
FontFileResult writeFontFile(const std::string &path, std::string_view fontBits,
                             const InPlaceCalls &calls = systemInPlaceCalls());
// Reads the regular file at `path` into the store, never waiting on a pipe or device. On any
// failure the store is left as it was. Once `*stop` is true (a program that is ending) the read
// ends, as a failure, before its next piece.
FontFileResult readFontFile(const std::string &path, std::string &fontBits, const std::atomic<bool> *stop = nullptr);
