// Fake GPIO chips behind the GPIO seam, so every outcome of the GPIO-lines backend can be produced without a board.
#pragma once

#include "core/ports/gpio/chip.h"
#include "core/ports/port_backend_factory.h"

#include <map>
#include <string>
#include <vector>

// One fake chip: what it answers, what fails, and what it was given. Owned by fakeGpio().
struct FakeGpioChip {
    std::string name;
    std::string label = "pinctrl-bcm2711";
    std::vector<GpioLineInfo> lines; // by offset
    int openErrno = 0; // opening the chip fails with this
    int requestErrno = 0; // requesting the outputs fails with this
    int setErrno = 0; // every set fails with this (the chip gone)
    int readErrno = 0; // every input read fails with this
    int blink = 1; // the input line's level

    std::vector<unsigned> outputs; // the offsets of the output request, in order
    bool openDrain = false; // the output request's flag
    uint8_t initialLevels = 0xFF; // the output request's first levels
    int input = -1; // the input line's offset
    std::vector<uint8_t> sets; // the levels of every set call
    int reads = 0; // input reads
    bool held = false; // the lines are requested and not yet given back
};

// The fake chips by device path. Reset with `fakeGpio() = {}`.
struct FakeGpio {
    std::map<std::string, FakeGpioChip> chips;
    std::vector<std::string> opened; // every path open() was given, in order
};
FakeGpio &fakeGpio();
const GpioSystem &fakeGpioSystem();

// Adds "/dev/gpiochipN" (named gpiochipN) with `lineCount` lines named "GPIO0", "GPIO1", …
FakeGpioChip &addFakeGpioChip(int number, unsigned lineCount = 54, const std::string &label = "pinctrl-bcm2711");

// The GPIO-lines backend alone, over the fake chips.
PortBackendFactories fakeGpioBackends();
