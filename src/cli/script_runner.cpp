// Reading a script line by line, checking each line as a command, and running the lines.
#include "cli/script_runner.h"

#include "cli/cli_program.h"
#include "cli/message_text.h"
#include "core/ports/port_fault.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A descriptor the script owns, closed with the last copy of the run that reads it.
struct OwnedDescriptor {
    int fd = -1;
    explicit OwnedDescriptor(int f) : fd(f) {}
    ~OwnedDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OwnedDescriptor(const OwnedDescriptor &) = delete;
    OwnedDescriptor &operator=(const OwnedDescriptor &) = delete;
};

// The lines of a script held in memory or read from a descriptor as they come. Each line is handed
// on as soon as its end is read: a terminal or a pipe is never read further than the line that
// runs, and a NUL or a line beyond MaxScriptLine is refused the moment it is read.
class ScriptLines
{
public:
    enum class Next { Line, End, TooLong, Nul, Stopped, Failed };

    explicit ScriptLines(std::string_view text) : m_pending(text), m_ended(true) {}
    ScriptLines(int fd, StopRequest stop) : m_fd(fd), m_stop(stop), m_buffer(std::make_unique<char[]>(BufferBytes)) {}

    Next next(std::string &line)
    {
        line.clear();
        bool any = false; // the line has begun, if only with its end
        for (;;) {
            if (m_pending.empty()) {
                if (m_ended)
                    return any || !line.empty() ? Next::Line : Next::End;
                size_t got = 0;
                switch (readSome(m_fd, m_stop, m_buffer.get(), BufferBytes, got, m_error)) {
                case ReadResult::Data:
                    m_pending = {m_buffer.get(), got};
                    break;
                case ReadResult::End:
                    m_ended = true;
                    continue;
                case ReadResult::Stopped:
                    return Next::Stopped;
                case ReadResult::Failed:
                    return Next::Failed;
                }
            }
            if (skipMark(line))
                continue;
            if (m_afterCr) { // the LF of a CR LF
                m_afterCr = false;
                if (m_pending.front() == '\n') {
                    m_pending.remove_prefix(1);
                    continue;
                }
            }
            any = true;
            const size_t end = std::min(m_pending.find_first_of(std::string_view("\n\r\0", 3)), m_pending.size());
            if (line.size() + end > MaxScriptLine)
                return Next::TooLong;
            line.append(m_pending.substr(0, end));
            if (end == m_pending.size()) {
                m_pending = {};
                continue;
            }
            const char stop = m_pending[end];
            m_pending.remove_prefix(end + 1);
            if (stop == '\0')
                return Next::Nul;
            m_afterCr = stop == '\r';
            return Next::Line;
        }
    }
    int error() const { return m_error; }

private:
    static constexpr size_t BufferBytes = 64 * 1024;
    static constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

    // At the start of the script: takes the bytes of a byte-order mark there, as they come. True
    // while it took some and wants more; bytes that turn out not to be a mark begin the line.
    bool skipMark(std::string &line)
    {
        while (m_markSeen < ByteOrderMark.size() && !m_pastMark && !m_pending.empty()) {
            if (m_pending.front() != ByteOrderMark[m_markSeen]) {
                line.append(ByteOrderMark.substr(0, m_markSeen));
                m_pastMark = true;
                return false;
            }
            m_pending.remove_prefix(1);
            ++m_markSeen;
        }
        if (m_markSeen == ByteOrderMark.size())
            m_pastMark = true;
        return !m_pastMark && m_pending.empty();
    }

    int m_fd = -1;
    StopRequest m_stop;
    std::unique_ptr<char[]> m_buffer;
    std::string_view m_pending;
    bool m_ended = false;
    bool m_afterCr = false;
    bool m_pastMark = false;
    size_t m_markSeen = 0;
    int m_error = 0;
};

// Options only the program takes: the hardware and the recording are the script's as a whole.
bool programOnly(const std::string &option)
{
    static const std::string_view only[] = {"help",     "version", "port",  "hardware",
                                            "simulate", "record",  "force", "color"};
    return std::find(std::begin(only), std::end(only), option) != std::end(only);
}

bool isBusOption(const std::string &option)
{
    static const std::string_view bus[] = {"spi", "i2c", "drivers", "driver", "global"};
    return std::find(std::begin(bus), std::end(bus), option) != std::end(bus);
}

// One line checked: its own settings and its command; no command for a blank line or a comment.
struct CheckedLine {
    BusSettings settings;
    std::optional<PreparedCommand> command;
};

std::optional<CheckedLine> checkLine(const std::string &line, CliSession &session, const BusSettings &scriptSettings,
                                     Outcome &refusal)
{
    refusal = {ExitBadInput, {}};
    const std::optional<std::vector<std::string>> words = splitScriptLine(line, refusal.message);
    if (!words)
        return std::nullopt;
    if (words->empty())
        return CheckedLine{scriptSettings, std::nullopt};
    const std::optional<ParsedArguments> parsed = parseArguments(*words, programOptions(), refusal.message);
    if (!parsed)
        return std::nullopt;
    ParsedArguments command;
    command.plain = parsed->plain;
    for (const auto &option : parsed->options) {
        if (programOnly(option.first)) {
            refusal.message = "--" + option.first + " belongs on the program's command line, not in a script";
            return std::nullopt;
        }
        if (!isBusOption(option.first))
            command.options.push_back(option);
    }
    const std::optional<BusSettings> settings = busSettings(*parsed, scriptSettings, refusal.message);
    if (!settings)
        return std::nullopt;
    std::optional<PreparedCommand> prepared = prepareCommand(command, true, session, refusal);
    if (!prepared)
        return std::nullopt;
    return CheckedLine{*settings, std::move(prepared)};
}

std::string at(const std::string &name, long number) { return name + ":" + std::to_string(number) + ": "; }

// What a line that cannot be read as text is told.
Outcome unreadable(ScriptLines::Next next, const ScriptLines &lines)
{
    switch (next) {
    case ScriptLines::Next::TooLong:
        return {ExitBadInput, "longer than " + std::to_string(MaxScriptLine) + " characters"};
    case ScriptLines::Next::Nul:
        return {ExitBadInput, "holds a NUL character: not a text file"};
    case ScriptLines::Next::Stopped:
        return {ExitInterrupted, "interrupted"};
    default:
        return {ExitBadInput, "could not be read (" + errorWords(lines.error()) + ")"};
    }
}

// Runs one checked line with its settings, then looks whether the run must stop.
Outcome runLine(const CheckedLine &line, CliSession &session, const BusSettings &scriptSettings)
{
    if (!line.command)
        return {};
    session.apply(line.settings);
    Outcome outcome = line.command->run(session);
    session.apply(scriptSettings);
    if (outcome.status == ExitSuccess)
        if (const std::optional<Outcome> stop = session.stopReason())
            outcome = *stop;
    return outcome;
}

// A script held whole, every line checked: runs each line again through its check, which now reads
// nothing new (a font file is read once per run), so what was checked is what runs.
Outcome runChecked(const std::string &text, const std::string &name, CliSession &session)
{
    const BusSettings scriptSettings = session.settings();
    ScriptLines lines(text);
    std::string line;
    for (long number = 1; lines.next(line) == ScriptLines::Next::Line; ++number) {
        if (const std::optional<Outcome> stop = session.stopReason())
            return {stop->status, at(name, number) + stop->message};
        Outcome refusal;
        const std::optional<CheckedLine> checked = checkLine(line, session, scriptSettings, refusal);
        Outcome outcome = checked ? runLine(*checked, session, scriptSettings) : refusal;
        if (outcome.status != ExitSuccess)
            return {outcome.status, at(name, number) + outcome.message};
    }
    return {};
}

// A script read as it comes: each line checked and run before the next is read.
Outcome runStreamed(int fd, const std::string &name, CliSession &session)
{
    const BusSettings scriptSettings = session.settings();
    ScriptLines lines(fd, session.stop());
    std::string line;
    long ran = 0; // lines that held a command and ran
    for (long number = 1;; ++number) {
        if (const std::optional<Outcome> stop = session.stopReason())
            return {stop->status, at(name, number) + stop->message};
        const ScriptLines::Next next = lines.next(line);
        if (next == ScriptLines::Next::End)
            return {};
        Outcome outcome;
        std::optional<CheckedLine> checked;
        if (next != ScriptLines::Next::Line)
            outcome = unreadable(next, lines);
        else if (!(checked = checkLine(line, session, scriptSettings, outcome)))
            ; // refused: `outcome` says why
        else
            outcome = runLine(*checked, session, scriptSettings);
        if (outcome.status == ExitSuccess) {
            ran += checked && checked->command;
            continue;
        }
        outcome.message = at(name, number) + outcome.message;
        // Unlike a file, a script that comes as it is written cannot be checked whole first.
        if (outcome.status == ExitBadInput && ran > 0)
            outcome.message += "\n" + name + ": the " + (ran == 1 ? "line" : std::to_string(ran) + " lines")
                               + " with a command before line " + std::to_string(number) + " ran"
                               + (ran == 1 ? "; its" : "; their") + " writes were made.";
        return outcome;
    }
}

// Every line of a script held whole checked, as a file's are before its first line runs: the
// first line's refusal, if any.
std::optional<Outcome> checkWhole(const std::string &text, const std::string &name, CliSession &session)
{
    const BusSettings scriptSettings = session.settings();
    ScriptLines lines(text);
    std::string line;
    for (long number = 1;; ++number) {
        const ScriptLines::Next next = lines.next(line);
        if (next == ScriptLines::Next::End)
            return std::nullopt;
        Outcome refusal;
        if (next != ScriptLines::Next::Line)
            refusal = unreadable(next, lines);
        else if (checkLine(line, session, scriptSettings, refusal))
            continue;
        return Outcome{refusal.status, at(name, number) + refusal.message};
    }
}

CommandCheck runs(std::function<Outcome(CliSession &)> run)
{
    CommandCheck check;
    check.run = std::move(run);
    return check;
}

CommandCheck refusedScript(int status, std::string message)
{
    CommandCheck check;
    check.status = status;
    check.error = std::move(message);
    check.showForms = false;
    return check;
}
} // namespace

CommandCheck checkScript(const std::string &path, CliSession &session)
{
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "(standard input)" : printablePath(path);
    std::shared_ptr<OwnedDescriptor> owned;
    int fd = -1;
    if (standardInput) {
        fd = session.takeInput("run -");
        if (fd < 0)
            return refusedScript(ExitBadInput, "run: standard input is not there to read");
    } else {
        owned = std::make_shared<OwnedDescriptor>(openForReading(path));
        fd = owned->fd;
        if (fd < 0)
            return refusedScript(ExitBadInput, "run: " + name + " cannot be read (" + errorWords(errno) + ")");
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        return refusedScript(ExitBadInput, "run: " + name + " cannot be read (" + errorWords(errno) + ")");
    if (S_ISDIR(info.st_mode))
        return refusedScript(ExitBadInput, "run: " + name + " is a directory, not a script");
    if (const std::string refusal = session.refusedAsInput(fileIdentity(fd), "run: " + name); !refusal.empty())
        return refusedScript(ExitBadInput, refusal);

    if (!S_ISREG(info.st_mode)) {
        return runs([fd, owned, name](CliSession &s) { return runStreamed(fd, name, s); });
    }

    // A file: read whole, and every line checked before the first runs.
    if (info.st_size > off_t(MaxScriptBytes))
        return refusedScript(ExitBadInput, "run: " + name + " is larger than " + std::to_string(MaxScriptBytes >> 20)
                                               + " MiB; a longer script runs line by line from a pipe "
                                                 "(cat FILE | kld-testbench-cli run -)");
    auto text = std::make_shared<std::string>();
    std::unique_ptr<char[]> buffer = std::make_unique<char[]>(64 * 1024);
    for (;;) {
        size_t got = 0;
        int error = 0;
        const ReadResult read = readSome(fd, session.stop(), buffer.get(), 64 * 1024, got, error);
        if (read == ReadResult::End)
            break;
        if (read == ReadResult::Stopped)
            return refusedScript(ExitInterrupted, "interrupted");
        if (read == ReadResult::Failed)
            return refusedScript(ExitBadInput, "run: " + name + " cannot be read (" + errorWords(error) + ")");
        if (text->size() + got > MaxScriptBytes)
            return refusedScript(ExitBadInput,
                                 "run: " + name + " is larger than " + std::to_string(MaxScriptBytes >> 20) + " MiB");
        text->append(buffer.get(), got);
    }
    if (const std::optional<Outcome> refusal = checkWhole(*text, name, session))
        return refusedScript(refusal->status, refusal->message);
    return runs([text, name](CliSession &s) { return runChecked(*text, name, s); });
}

Outcome runScriptText(const std::string &text, const std::string &name, CliSession &session)
{
    if (const std::optional<Outcome> refusal = checkWhole(text, name, session))
        return *refusal;
    return runChecked(text, name, session);
}
