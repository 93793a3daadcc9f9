// Backend settings held as text, "key=value;key=value" (a saved hardware choice), read field by field.
#pragma once

#include <algorithm>
#include <string_view>

// Hands each field of `text` to `take(key, value)`, in order. False as soon as a field has no '='
// or `take` refuses it (returns false); true when every field was taken.
template <class Take> bool readSettingsFields(std::string_view text, Take take)
{
    while (!text.empty()) {
        const size_t end = std::min(text.find(';'), text.size());
        const std::string_view field = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const size_t eq = field.find('=');
        if (eq == std::string_view::npos || !take(field.substr(0, eq), field.substr(eq + 1)))
            return false;
    }
    return true;
}
