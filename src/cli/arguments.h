// Splitting a command line (or a script line) into long options and plain arguments.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An option the parser knows: "--name", with a value ("--name=VALUE" or "--name VALUE") or without.
struct OptionSpec {
    std::string_view name; // without the dashes
    bool takesValue = false;
};

struct ParsedArguments {
    std::vector<std::pair<std::string, std::string>> options; // name (no dashes) and value, in order
    std::vector<std::string> plain; // everything else, in order; "-" is plain, and all after "--"
};

// Splits `words` by `known`; -h is --help. An option not in `known`, a value missing or given to an
// option that takes none is an error: its message in `error`, and nothing returned.
std::optional<ParsedArguments> parseArguments(std::span<const std::string> words, std::span<const OptionSpec> known,
                                              std::string &error);

// Splits a script line into words as a shell would for plain text: blanks separate words; '…'
// and "…" quote (a backslash escapes " and \ inside "…"), a backslash outside quotes escapes the
// next character, and a word that begins with # starts a comment to the end of the line. An
// unterminated quote is an error.
std::optional<std::vector<std::string>> splitScriptLine(std::string_view line, std::string &error);
