// The one option syntax of the command line and of script lines.
#include "cli/arguments.h"

#include "cli/message_text.h"

#include <algorithm>

namespace
{
// Splits a script line into words, and splits words into named options and plain arguments. The
// text of a script line goes through splitScriptLine first, and the resulting words have the form
// parseArguments takes. Neither keeps state between calls, and each fails by filling the caller's
// error text and returning nothing. Option names are looked up without their dashes, with null for
// a name that is not known.
const OptionSpec *find(std::span<const OptionSpec> known, std::string_view name)
{
    const auto it = std::find_if(known.begin(), known.end(), [&](const OptionSpec &o) { return o.name == name; });
    return it == known.end() ? nullptr : &*it;
}
} // namespace

std::optional<ParsedArguments> parseArguments(std::span<const std::string> words, std::span<const OptionSpec> known,
                                              std::string &error)
{
    ParsedArguments parsed;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        if (word == "--") {
            parsed.plain.insert(parsed.plain.end(), words.begin() + long(i) + 1, words.end());
            break;
        }
        if (word == "-h") {
            if (!find(known, "help")) {
                error = "unknown option -h";
                return std::nullopt;
            }
            parsed.options.emplace_back("help", "");
            continue;
        }
        // A lone "-" and an empty word are plain; the length test also guards the reading of
        // word[1] below.
        if (word.size() < 2 || word[0] != '-') {
            parsed.plain.push_back(word);
            continue;
        }
        if (word[1] != '-') {
            // After the plain word "write", the word "-5" gives the example "write -- -5".
            const bool number = (word[1] >= '0' && word[1] <= '9') || word[1] == '.';
            // The example with the command in hand, where one came before it.
            const std::string example = (parsed.plain.empty() ? std::string("text") : printable(parsed.plain.front()))
                                        + " -- " + printable(word);
            error = "unknown option " + printable(word)
                    + (number ? "; an argument that begins with - (a negative number) goes after --, as in: " + example
                              : " (options are long: --name)");
            return std::nullopt;
        }
        const size_t eq = word.find('=');
        // For "--port=lpt2" eq is 6, so four characters from index 2 give "port". Only the first =
        // splits, so a value may hold others.
        const std::string name = word.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const OptionSpec *option = find(known, name);
        if (!option) {
            error = "unknown option --" + printable(name);
            return std::nullopt;
        }
        if (!option->takesValue) {
            if (eq != std::string::npos) {
                error = "--" + name + " takes no value";
                return std::nullopt;
            }
            parsed.options.emplace_back(name, "");
            continue;
        }
        if (eq != std::string::npos) {
            parsed.options.emplace_back(name, word.substr(eq + 1));
        } else if (i + 1 < words.size()) {
            // The next word is the value whatever it looks like, even "--"; stepping i keeps it
            // from being parsed again.
            parsed.options.emplace_back(name, words[++i]);
        } else {
            error = "--" + name + " needs a value";
            return std::nullopt;
        }
    }
    return parsed;
}

std::optional<std::vector<std::string>> splitScriptLine(std::string_view line, std::string &error)
{
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word being empty, so that a quoted '' still yields an empty word.
    bool inWord = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else if (c == '#' && !inWord) {
            break;
        } else if (c == '\'' || c == '"') {
            inWord = true;
            size_t end = i + 1;
            for (; end < line.size() && line[end] != c; ++end) {
                // Skips the backslash so that the escaped character is appended and cannot close
                // the quote.
                if (c == '"' && line[end] == '\\' && end + 1 < line.size()
                    && (line[end + 1] == '"' || line[end + 1] == '\\'))
                    ++end;
                word += line[end];
            }
            if (end >= line.size()) {
                error = std::string("a quote (") + c + ") is not closed";
                return std::nullopt;
            }
            // Rests on the closing quote, which the loop then passes; a'b c'd stays one word, "ab
            // cd".
            i = end;
        } else if (c == '\\') {
            inWord = true;
            if (i + 1 < line.size())
                word += line[++i];
        } else {
            inWord = true;
            word += c;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}
