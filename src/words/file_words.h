// The words the user reads when the font file cannot be read or written.
#pragma once

#include "core/fonts/font_file.h"

#include <string>

// "The font data could not be read from the file."
std::string fontReadFailureText();
// What a failed write left behind: nothing, the earlier file, or a file rewritten in place and put
// back, or not.
std::string fontWriteFailureText(const FontFileResult &result);
// "File: /abs/path\nReason: …": the facts under either sentence.
std::string fontFileFailureDetail(const FontFileResult &result);
