// A port tap that only counts writes, for the harnesses that report a cost per write.
#pragma once

#include "core/ports/port_access.h"

#include <cstdint>

// Counts every port write into `*count`, whatever backend serves it.
struct WriteCounter final : PortTap {
    uint64_t *n;
    explicit WriteCounter(uint64_t *count) : n(count) {}
    void portWritten(int32_t, std::span<const uint8_t> values) override { *n += values.size(); }
};
