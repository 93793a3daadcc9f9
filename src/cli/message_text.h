// User input as the command line's messages show it: control characters and bytes that are not text made visible, long input shortened.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest input a message shows whole; a longer one shows its start, "…" and its length.
inline constexpr size_t MaxShownInput = 64;

// `text` with every control character, DEL, C1 control and byte that is not UTF-8 written as a C
// escape (\e, \n, \t, \x9b …) and a backslash doubled, shortened past MaxShownInput characters,
// so nothing the user typed (or a file held) can move the cursor, retitle the terminal or flood it.
std::string printable(std::string_view text, size_t limit = MaxShownInput);
// A path as messages show it: made safe as printable(), shortened only past PATH_MAX.
std::string printablePath(std::string_view path);
// printable(text) in double quotes, as messages name an argument: "abc".
std::string quote(std::string_view text);
// A whole message made safe for a terminal: as printable(), but line ends are kept and nothing is
// shortened (each piece of input in it was shortened where it was put in).
std::string safeMessage(std::string_view message);

// `text` as one word of a shell's command line: as it is where it holds nothing a shell reads
// otherwise, else in single quotes (a quote in it as '\''), so a line a message prints can be
// pasted back.
std::string shellWord(std::string_view text);

// The number of characters of the UTF-8 `text` (a byte that is not UTF-8 counts as one).
size_t characterCount(std::string_view text);
