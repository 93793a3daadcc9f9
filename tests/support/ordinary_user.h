// File operations run with an ordinary user's permissions, for the tests of what a permission refuses when the tests run as root.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

bool runningAsRoot();

// The user that permission tests run as when the tests run as root: nobody.
inline constexpr uid_t OrdinaryUser = 65534;

// Hands a file or folder to the ordinary user, so that user may write it (as root only; true
// otherwise, the tests' own user being ordinary).
bool giveToOrdinaryUser(const QString &path);

// Runs `operation` with an ordinary user's permissions and gives back what it returned: as root,
// who passes every permission check, in a child process that has given root up; otherwise right
// here. Empty if the child could not run it.
std::optional<std::string> asOrdinaryUser(const std::function<std::string()> &operation);
