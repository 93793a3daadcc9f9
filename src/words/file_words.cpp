// Every sentence the user reads about a font file that could not be read or written.
#include "words/file_words.h"

// Words the failures of reading and writing a font file. The sentence for a failed write is picked
// by what the write left on disk, while the path and the cause go into a separate detail text.
std::string fontReadFailureText() { return "The font data could not be read from the file."; }

std::string fontWriteFailureText(const FontFileResult &result)
{
    const std::string failed = "The font data could not be written to the file";
    const std::string inPlace = "The file was being rewritten in place, as its folder takes no new file";
    switch (result.left) {
    case FontFileResult::Left::NoFile:
        return failed + "; no file was created.";
    case FontFileResult::Left::EarlierFile:
        return failed + "; the earlier file is unchanged.";
    case FontFileResult::Left::NotAFile:
        return failed + "; nothing was changed.";
    case FontFileResult::Left::Restored:
        return failed + ". " + inPlace + "; its earlier content has been put back, byte for byte.";
    case FontFileResult::Left::Incomplete:
        // Only this outcome needs the byte count and the reason the restore failed, so it leaves
        // the switch for the longer sentence below. With no default label, a compiler can warn
        // when a new outcome has no case.
        break;
    }
    return "The font data could not be written completely. " + inPlace + ", and now holds the first "
           + std::to_string(result.bytesWritten) + " of the " + std::to_string(FontFileSize)
           + " new bytes over the earlier content, which could not be put back (" + result.restoreReason + ").";
}

std::string fontFileFailureDetail(const FontFileResult &result)
{
    return "File: " + result.path + "\nReason: " + result.reason;
}
