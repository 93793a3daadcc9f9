// Fuzzes kld-testbench-cli's script lines: any bytes, split into words, parsed as options and a
// command, checked, and run on the simulated port when they pass. No input may crash it, and
// every line either runs or is refused with a message. Commands that read files or take time
// (upload, run, sleep, stream) are checked but not run.
#include "cli/cli_program.h"
#include "cli/cli_session.h"
#include "cli/commands.h"
#include "core/ports/simulated/backend.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace
{
void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool takesTimeOrFiles(const std::string &command)
{
    return command == "upload" || command == "run" || command == "sleep" || command == "stream";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Bus bus;
    std::ostringstream out, err;
    CliSession session(bus, Lpt1Address, {out, err, false});
    bus.chooser().select(Lpt1Address, {SimulatedPort::Id, {}, {}});
    const BusSettings scriptSettings;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string line(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        std::string error;
        const std::optional<std::vector<std::string>> words = splitScriptLine(line, error);
        if (!words) {
            require(!error.empty());
            continue;
        }
        const std::optional<ParsedArguments> parsed = parseArguments(*words, programOptions(), error);
        if (!parsed) {
            require(!error.empty());
            continue;
        }
        const std::optional<BusSettings> settings = busSettings(*parsed, scriptSettings, error);
        if (!settings) {
            require(!error.empty());
            continue;
        }
        require(settings->drivers >= 1 && settings->drivers <= 16 && settings->driver >= 1
                && settings->driver <= settings->drivers);
        ParsedArguments command;
        command.plain = parsed->plain;
        for (const auto &option : parsed->options)
            for (const OptionSpec &own : commandOptions())
                if (own.name == option.first)
                    command.options.push_back(option);
        if (command.plain.empty() || takesTimeOrFiles(command.plain.front()))
            continue;
        Outcome refusal;
        const std::optional<PreparedCommand> prepared = prepareCommand(command, true, session, refusal);
        if (!prepared) {
            require(!refusal.message.empty() && refusal.status == ExitBadInput);
            continue;
        }
        session.apply(*settings);
        require(prepared->run(session).status == ExitSuccess);
        session.apply(scriptSettings);
    }
    return 0;
}
