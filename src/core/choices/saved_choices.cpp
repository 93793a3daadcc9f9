// Reading and writing the saved hardware choices: the file's kind and size first, then each value's shape and length.
#include "core/choices/saved_choices.h"

#include "core/files/file_kind.h"
#include "core/files/safe_replace.h"
#include "core/files/small_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <optional>
#include <string_view>
#include <vector>

namespace
{
constexpr std::string_view kSection = "ports";

// The file's text, or why it cannot be read (nothing, and no problem, when there is no file yet).
struct Contents {
    PortFault problem;
    std::string text;
};

PortFault fileFault(const std::string &path, int error, std::string detail = {}, long long size = 0)
{
    PortFault fault = portFault(PortFailure::Other, PortProblem::SavedChoicesFileUnusable, PortRemedy::ChooseOther);
    fault.device = path;
    fault.error = error;
    fault.detail = std::move(detail);
    fault.count = int(std::min<long long>(size, INT_MAX));
    return fault;
}

// Only a regular file, and no larger than ours ever are.
Contents load(const std::string &path)
{
    SmallFile file = readSmallFile(path, size_t(SavedChoices::MaxFileBytes));
    Contents contents;
    switch (file.outcome) {
    case SmallFile::Outcome::Read:
        contents.text = std::move(file.text);
        break;
    case SmallFile::Outcome::Missing:
        break;
    case SmallFile::Outcome::NotRegular: {
        std::string kind = notRegularFileReason(file.mode);
        kind[0] = char(std::tolower(static_cast<unsigned char>(kind[0])));
        contents.problem = fileFault(path, 0, kind);
        break;
    }
    case SmallFile::Outcome::TooLarge:
        contents.problem = fileFault(path, 0, {}, file.size);
        break;
    case SmallFile::Outcome::Failed:
        contents.problem = fileFault(path, file.error);
        break;
    }
    return contents;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The file as lines, each with the section it is in.
struct Line {
    std::string_view text;
    std::string_view section;
};

std::vector<Line> lines(std::string_view text)
{
    std::vector<Line> out;
    std::string_view section;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::string_view t = trimmed(line);
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']')
            section = trimmed(t.substr(1, t.size() - 2));
        out.push_back({line, section});
    }
    return out;
}

// The key of a "key=value" line, or empty for a section, a comment or a blank line.
std::string_view keyOf(const Line &line)
{
    const std::string_view t = trimmed(line.text);
    const size_t eq = t.find('=');
    if (t.empty() || t.front() == '[' || t.front() == ';' || t.front() == '#' || eq == std::string_view::npos)
        return {};
    return trimmed(t.substr(0, eq));
}

// "0x378\backend" (or with '/'): the value `name` of the choice for `base`.
bool isKey(std::string_view key, int32_t base, std::string_view name)
{
    const std::string address = portAddressText(base);
    return key.size() == address.size() + 1 + name.size() && key.substr(0, address.size()) == address
           && (key[address.size()] == '\\' || key[address.size()] == '/') && key.substr(address.size() + 1) == name;
}

bool isOwnKey(std::string_view key, int32_t base)
{
    const std::string address = portAddressText(base);
    return key.size() > address.size() && key.substr(0, address.size()) == address
           && (key[address.size()] == '\\' || key[address.size()] == '/');
}

// A value as written in the file: plain, or in double quotes, with \" and \\ for a quote and a
// backslash, and "@@" for a leading '@'. Nothing for any other form (a list, an escaped control
// character, a value of another type), none of which a choice ever takes.
std::optional<std::string> valueText(std::string_view raw)
{
    std::string value;
    bool quoted = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\') {
            if (i + 1 == raw.size() || (raw[i + 1] != '\\' && raw[i + 1] != '"'))
                return std::nullopt;
            value += raw[++i];
        } else if ((c == ',' && !quoted) || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return std::nullopt;
        } else {
            value += c;
        }
    }
    if (quoted)
        return std::nullopt;
    if (value.rfind("@@", 0) == 0)
        value.erase(0, 1);
    else if (!value.empty() && value[0] == '@')
        return std::nullopt;
    return value;
}

// The value written for `value`, as valueText reads it.
std::string fileText(const std::string &value)
{
    std::string text = !value.empty() && value[0] == '@' ? "@" : "";
    bool quote = !value.empty() && (value.front() == ' ' || value.back() == ' ');
    for (const char c : value) {
        if (c == ';' || c == ',' || c == '=')
            quote = true;
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return quote ? '"' + text + '"' : text;
}

bool printable(const std::string &text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

bool isBackendId(const std::string &id)
{
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

PortFault unreadable(int32_t base, const char *value, size_t length = 0)
{
    PortFault fault = portFault(PortFailure::Other, PortProblem::SavedChoiceUnreadable, PortRemedy::ChooseOther, base);
    fault.detail = value;
    fault.count = int(std::min<size_t>(length, INT_MAX));
    return fault;
}

// Why the choice could not be written: the step that failed, on the folder it needed or the file.
PortFault writeFault(const SafeReplaceResult &result)
{
    PortFault fault = portFault(PortFailure::Other, PortProblem::CallFailed, PortRemedy::None);
    fault.device = result.failedPath;
    fault.detail = result.step;
    fault.error = result.error;
    if (!fault.error) { // a reason of its own, not the system's
        fault.error = EIO;
        fault.detail += " (" + result.reason + ")";
    }
    return fault;
}
} // namespace

SavedChoices::SavedChoices(std::string path) : m_path(std::move(path)) {}

std::string SavedChoices::defaultPath() { return configFilePath("kld-testbench.conf"); }

PortFault SavedChoices::fileProblem() const { return load(m_path).problem; }

SavedChoices::Read SavedChoices::read(int32_t base) const
{
    Read out;
    const Contents contents = load(m_path);
    if (contents.problem.failed()) {
        out.problem = contents.problem;
        out.problem.base = base;
        return out;
    }
    std::optional<std::string> values[3];
    const char *names[3] = {"backend", "device", "settings"};
    for (const Line &line : lines(contents.text)) {
        const std::string_view key = keyOf(line);
        if (line.section != kSection || key.empty())
            continue;
        for (int i = 0; i < 3; ++i)
            if (isKey(key, base, names[i])) {
                const std::string_view t = trimmed(line.text);
                const std::optional<std::string> value = valueText(trimmed(t.substr(t.find('=') + 1)));
                if (!value) {
                    out.problem = unreadable(base, names[i]);
                    return out;
                }
                values[i] = *value;
            }
    }
    const size_t limits[3] = {MaxIdLength, MaxDeviceLength, MaxSettingsLength};
    for (int i = 0; i < 3; ++i)
        if (values[i] && values[i]->size() > limits[i]) {
            out.problem = unreadable(base, names[i], values[i]->size());
            return out;
        }
    if (!values[0]) {
        if (values[1] || values[2])
            out.problem = unreadable(base, names[0]);
        return out;
    }
    if (!isBackendId(*values[0])) {
        out.problem = unreadable(base, names[0]);
        return out;
    }
    for (int i = 1; i < 3; ++i)
        if (values[i] && !printable(*values[i])) {
            out.problem = unreadable(base, names[i]);
            return out;
        }
    out.choice = {*values[0], values[1].value_or(""), values[2].value_or("")};
    return out;
}

PortFault SavedChoices::save(int32_t base, const PortSelection &choice)
{
    const Contents contents = load(m_path);
    if (contents.problem.failed())
        return contents.problem;
    // Every line but this address's choice stays as it was; the new choice ends the section.
    std::string text;
    bool inSection = false, placed = false;
    std::string entries;
    if (!choice.automatic()) {
        const std::string address = portAddressText(base);
        entries += address + "\\backend=" + fileText(choice.factoryId) + "\n";
        if (!choice.device.empty())
            entries += address + "\\device=" + fileText(choice.device) + "\n";
        if (!choice.settings.empty())
            entries += address + "\\settings=" + fileText(choice.settings) + "\n";
    }
    for (const Line &line : lines(contents.text)) {
        const bool section = line.section == kSection;
        if (inSection && !section && !placed) {
            text += entries;
            placed = true;
        }
        inSection = section;
        if (section && isOwnKey(keyOf(line), base))
            continue;
        text += line.text;
        text += '\n';
    }
    if (!placed && !entries.empty())
        text +=
            (inSection ? "" : std::string(text.empty() ? "" : "\n") + "[" + std::string(kSection) + "]\n") + entries;
    // Private to the user when new; a file that exists keeps its mode.
    SafeReplaceOptions options;
    options.newFileMode = 0600;
    options.createFolders = true;
    const SafeReplaceResult written = replaceFileSafely(m_path, text, options);
    return written.ok ? PortFault{} : writeFault(written);
}

SavedChoices::Read savedChoiceFor(const PortBackendFactories &factories, const SavedChoices &saved, int32_t base)
{
    SavedChoices::Read read = saved.read(base);
    if (read.problem.failed() || read.choice.automatic())
        return read;
    const auto known = std::find_if(factories.begin(), factories.end(),
                                    [&](const auto &f) { return f->id() == read.choice.factoryId; });
    if (known != factories.end()) {
        const PortBackendFactory *factory = known->get();
        read.choice = factory->fromEarlierForm(read.choice);
        const PortFault shape = factory->checkChoice(read.choice.device, read.choice.settings, base);
        if (shape.failed())
            return {{}, unreadable(base, shape.detail == "settings" ? "settings" : "device")};
    }
    return read;
}
