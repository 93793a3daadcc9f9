// A port backend that only counts what it is given: fast hardware for the tests and the benchmarks.
#pragma once

#include "core/ports/port_backend.h"

#include <cstdint>
#include <string>

class CountingPort final : public PortBackend
{
public:
    void writeData(uint8_t value) override
    {
        sum += value;
        ++count;
    }
    bool readBlink() override { return true; }
    std::string describe() const override { return "counting"; }
    uint64_t sum = 0, count = 0;
};
