// Reading a script line by line and running each line as a command.
#include "cli/script_runner.h"

#include "cli/cli_program.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sys/stat.h>

namespace
{
enum class Read { Line, End, TooLong, Failed };

// One line of `in` into `line`, without its line end; at most MaxScriptLine characters are kept.
Read readLine(std::istream &in, std::string &line)
{
    line.clear();
    bool any = false;
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        any = true;
        if (c == '\n')
            return Read::Line;
        if (line.size() == MaxScriptLine) {
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            return Read::TooLong;
        }
        line += char(c);
    }
    if (in.bad())
        return Read::Failed;
    return any ? Read::Line : Read::End;
}

// Options only the program takes: the hardware and the recording are the script's as a whole.
bool programOnly(const std::string &option)
{
    static const std::string_view only[] = {"help", "version", "port", "hardware", "simulate", "record", "force"};
    return std::find(std::begin(only), std::end(only), option) != std::end(only);
}

bool isBusOption(const std::string &option)
{
    static const std::string_view bus[] = {"spi", "i2c", "drivers", "driver", "global"};
    return std::find(std::begin(bus), std::end(bus), option) != std::end(bus);
}

Outcome runLine(const std::string &line, CliSession &session, const BusSettings &scriptSettings)
{
    std::string error;
    const std::optional<std::vector<std::string>> words = splitScriptLine(line, error);
    if (!words)
        return {ExitBadInput, error};
    if (words->empty())
        return {};
    const std::optional<ParsedArguments> parsed = parseArguments(*words, programOptions(), error);
    if (!parsed)
        return {ExitBadInput, error};
    ParsedArguments command;
    command.plain = parsed->plain;
    for (const auto &option : parsed->options) {
        if (programOnly(option.first))
            return {ExitBadInput, "--" + option.first + " belongs on the program's command line, not in a script"};
        if (!isBusOption(option.first))
            command.options.push_back(option);
    }
    const std::optional<BusSettings> settings = busSettings(*parsed, scriptSettings, error);
    if (!settings)
        return {ExitBadInput, error};
    const std::optional<PreparedCommand> prepared = prepareCommand(command, true, error);
    if (!prepared)
        return {ExitBadInput, error};
    session.apply(*settings);
    Outcome outcome = prepared->run(session);
    session.out().flush();
    session.apply(scriptSettings);
    return outcome;
}
} // namespace

Outcome runScript(std::istream &in, const std::string &name, CliSession &session)
{
    const BusSettings scriptSettings = session.settings();
    std::string line;
    for (long number = 1;; ++number) {
        const std::string where = name + ":" + std::to_string(number) + ": ";
        const Read read = readLine(in, line);
        if (read == Read::End)
            return {};
        if (read == Read::Failed)
            return session.interrupted() ? Outcome{ExitInterrupted, where + "interrupted"}
                                         : Outcome{ExitBadInput, where + "could not be read"};
        if (read == Read::TooLong)
            return {ExitBadInput, where + "longer than " + std::to_string(MaxScriptLine) + " characters"};
        if (line.find('\0') != std::string::npos)
            return {ExitBadInput, where + "holds a NUL character: not a text file"};
        Outcome outcome = runLine(line, session, scriptSettings);
        if (outcome.status == ExitSuccess && session.lost())
            outcome = {ExitHardwareFailure, lostPortText(*session.lost())};
        if (outcome.status == ExitSuccess && session.interrupted())
            outcome = {ExitInterrupted, "interrupted"};
        if (outcome.status != ExitSuccess) {
            outcome.message = where + outcome.message;
            return outcome;
        }
    }
}

Outcome runScriptFile(const std::string &path, CliSession &session)
{
    if (path == "-")
        return runScript(session.in(), "(standard input)", session);
    struct stat info = {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return {ExitBadInput, "run: " + path + " is a directory, not a script"};
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {ExitBadInput, "run: " + path + " cannot be read (" + std::strerror(errno) + ")"};
    return runScript(file, path, session);
}
