// The forms of the hardware ids, and each part of an id tried alone against its backend's check.
#include "cli/hardware_hints.h"

#include "cli/message_text.h"
#include "core/ports/settings_fields.h"

#include <algorithm>
#include <vector>

namespace
{
// One setting of a backend's id: the form of its value, and what it is where the form does not say.
struct SettingForm {
    // The key must be spelled as the backend reads it, since it is compared with what the user
    // typed and is also printed in the form.
    std::string_view key;
    std::string_view form;
    std::string_view note = {};
};

// The form of one backend's id, as the man page gives it.
struct IdForm {
    std::string_view backend;
    std::string_view device; // the device's form
    std::vector<SettingForm> settings;
    std::string_view wellFormed; // settings this backend accepts, to try one setting at a time in
};

// The table is built on the first call and lives until the program ends, so the pointers that
// formOf() returns into it stay valid.
const std::vector<IdForm> &idForms()
{
    static const std::vector<IdForm> forms{
        {"ppdev", "/dev/parportN", {}, {}},
        {"direct-io", "0x378 (LPT1) or 0x278 (LPT2), the address --port names", {}, {}},
        {"usb-bitbang", "SERIAL/CHANNEL as `list` prints it (FT1ABC/A)", {}, {}},
        {"gpio-lines",
         "/dev/gpiochipN",
         {{"lines", "D0,D1,D2,D3,D4,BLINK", "six line numbers"}, {"i2c", "transistor|open-drain"}},
         "lines=17,27,22,23,24,25;i2c=transistor"},
        {"linux-buses",
         "buses",
         {{"spi", "none|/dev/spidevB.C"},
          {"clock", "HZ", "the SPI clock in Hz"},
          {"i2c", "none|/dev/i2c-N"},
          {"blink", "none|/dev/gpiochipN:LINE"}},
         "spi=none;clock=500000;i2c=none;blink=none"},
    };
    return forms;
}

// Null for a backend that has no entry in the table; refusalHint() then adds nothing.
const IdForm *formOf(std::string_view backend)
{
    for (const IdForm &form : idForms())
        if (form.backend == backend)
            return &form;
    return nullptr;
}

// One KEY=VALUE pair as the user or the table wrote it, not yet checked.
struct Field {
    std::string key, value;
};

// Splits "KEY=VALUE;KEY=VALUE" without judging it. A last ';' adds no field, but an empty piece
// before a ';' gives a field with an empty key, which wrongSetting() then reports as unknown.
std::vector<Field> fieldsOf(std::string_view text)
{
    std::vector<Field> fields;
    while (!text.empty()) {
        const size_t end = std::min(text.find(';'), text.size());
        const std::string_view field = text.substr(0, end);
        // The min() keeps the cut within the text when the last field has no ';' after it: "a=1"
        // has end 3 and size 3, so 3 bytes go and not 4.
        text.remove_prefix(std::min(end + 1, text.size()));
        const size_t eq = field.find('=');
        // The first '=' ends the key, so "a=b=c" has the value "b=c". A key without '=' gets an
        // empty value, the same as "a=".
        fields.push_back({std::string(field.substr(0, eq)),
                          eq == std::string_view::npos ? std::string() : std::string(field.substr(eq + 1))});
    }
    return fields;
}

// The reverse of fieldsOf(), to hand a changed list back to the backend's check.
std::string joined(const std::vector<Field> &fields)
{
    std::string text;
    for (const Field &f : fields) {
        if (!text.empty())
            text += ';';
        text.append(f.key).append("=").append(f.value);
    }
    return text;
}

// Gives the pattern shown to the user, for example
// "lines=D0,D1,D2,D3,D4,BLINK;i2c=transistor|open-drain"; it is not a text a backend would accept.
std::string allSettings(const IdForm &form)
{
    std::string text;
    for (const SettingForm &s : form.settings) {
        if (!text.empty())
            text += ';';
        text.append(s.key).append("=").append(s.form);
    }
    return text;
}

// Which setting of `settings` the backend refuses, found by putting each one alone into settings
// it accepts: the first that spoils them, an unknown or repeated key, or a key it needs that is
// missing. Empty when no one setting can be blamed.
std::string wrongSetting(const IdForm &form, const PortBackendFactory &factory, const std::string &device,
                         const std::string &settings, int32_t base)
{
    // The backend itself judges each trial, with the user's own device and base, so the trials
    // differ from each other in their settings alone.
    const auto accepted = [&](const std::string &text) { return !factory.checkChoice(device, text, base).failed(); };
    const std::vector<Field> good = fieldsOf(form.wellFormed);
    // If even the known good settings are refused with this device, a failed trial would prove
    // nothing about the user's setting, so none is blamed.
    if (!accepted(std::string(form.wellFormed)))
        return {};
    const std::vector<Field> given = fieldsOf(settings);
    std::vector<std::string> seen;
    for (const Field &field : given) {
        // An unknown key has to be caught before the trial: the trial only replaces values of
        // known keys, so it would leave the good settings unchanged and pass.
        const auto known = std::find_if(form.settings.begin(), form.settings.end(),
                                        [&](const SettingForm &s) { return s.key == field.key; });
        if (known == form.settings.end())
            return "the setting " + quote(field.key + (field.value.empty() ? "" : "=" + field.value))
                   + " is not one it takes";
        if (std::find(seen.begin(), seen.end(), field.key) != seen.end())
            return "the setting " + field.key + "= is given twice";
        seen.push_back(field.key);
        // Each trial starts from the good settings again, so one bad value cannot spoil the test
        // of the next. For "lines=1,2;i2c=x" the trials are "lines=1,2;i2c=transistor" and then
        // "lines=17,27,22,23,24,25;i2c=x".
        std::vector<Field> trial = good;
        for (Field &f : trial)
            if (f.key == field.key)
                f.value = field.value;
        if (!accepted(joined(trial)))
            return "its " + field.key + "= value " + quote(field.value) + " is not one it takes: " + field.key + "="
                   + std::string(known->form) + (known->note.empty() ? "" : " (" + std::string(known->note) + ")");
    }
    // Reached when every given setting passed alone. A key that was left out is blamed only if the
    // backend refuses the good settings without it, so a key it can do without is not reported.
    for (const Field &needed : good) {
        if (std::find(seen.begin(), seen.end(), needed.key) != seen.end())
            continue;
        std::vector<Field> trial;
        std::copy_if(good.begin(), good.end(), std::back_inserter(trial),
                     [&](const Field &f) { return f.key != needed.key; });
        if (!accepted(joined(trial)))
            return "it lacks the setting " + needed.key
                   + "= (in the shell, quote the whole id, 'BACKEND:DEVICE:KEY=…;KEY=…': an unquoted ; ends the "
                     "command there)";
    }
    // Each setting is fine alone, so the refusal comes from how they combine or from something
    // these trials do not cover.
    return {};
}
} // namespace

std::string refusalHint(const PortFault &refused, const PortSelection &selection, const PortChooser &access,
                        int32_t base)
{
    // Other refusals are not about the way the id is written, so its form would not help. The
    // hints below begin with a blank because they are appended to a message.
    if (refused.problem != PortProblem::ChoiceOutOfShape)
        return {};
    const IdForm *form = formOf(selection.factoryId);
    const PortBackendFactory *factory = access.factory(selection.factoryId);
    if (!form || !factory)
        return {};
    const std::string id = selection.factoryId + ":";
    // The refusal's detail says which part failed; anything other than "device" is treated as a
    // matter of the settings.
    if (refused.detail == "device") {
        if (selection.factoryId == "direct-io") {
            // An address that belongs to the other port is well formed and only disagrees with
            // --port. With base Lpt1Base and the device text of Lpt2Base, the hint is to give
            // --port lpt2.
            for (const int32_t other : {int32_t(Lpt1Base), int32_t(Lpt2Base)})
                if (other != base && selection.device == portAddressText(other))
                    return " " + selection.device + " is " + portAddressName(other) + "'s address: give --port "
                           + (other == int32_t(Lpt2Base) ? "lpt2" : "lpt1") + " with it.";
        }
        return " The device in " + id + "DEVICE is " + std::string(form->device) + ".";
    }
    std::string text = " The id's form is " + id + std::string(form->device);
    // For a backend without settings the form ends at the device, and there are no settings to try
    // one by one.
    if (form->settings.empty())
        return text + ", with no settings.";
    text.append(":").append(allSettings(*form)).append(".");
    const std::string wrong = wrongSetting(*form, *factory, selection.device, selection.settings, base);
    if (wrong.empty())
        return text;
    // The wrong part is named first and the whole form follows, so the user reads what to change
    // before the pattern.
    std::string hint = " In ";
    hint.append(quote(selection.settings)).append(", ").append(wrong).append(".");
    return hint + text;
}
