// Memory of this process for the harnesses: resident now and at its peak, from /proc/self/status.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// The value of a /proc/self/status field in KiB ("VmRSS:" resident now, "VmHWM:" its peak); -1
// when it is not there.
inline long statusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    const size_t length = std::strlen(field);
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, length, field) == 0)
            return std::strtol(line.c_str() + length, nullptr, 10);
    return -1;
}
