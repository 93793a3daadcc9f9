// The virtual chips' displays and registers as text and as JSON, for `show`.
#pragma once

#include "core/board/virtual_board.h"

#include <cstdint>
#include <string>

// Which chips to show: the first `count` of the chain (spi) or of the bus, as they are at `nowNs`.
struct BoardView {
    bool spi = true;
    int count = 1;
    int64_t nowNs = 0;
};

// Each chip: a heading with its chain position or I2C address, a 5x7 block of '#' (lit) and '.'
// per digit for what it shows now, its registers, and the user characters its font RAM holds.
// With `colour`, lit dots are red on a terminal.
std::string boardText(const VirtualBoard &board, const BoardView &view, bool colour = false);
// The same as a JSON document.
std::string boardJson(const VirtualBoard &board, const BoardView &view);
