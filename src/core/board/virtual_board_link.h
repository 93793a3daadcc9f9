// Attaches a virtual board to the port layer for as long as it lives.
#pragma once

#include "core/board/virtual_board.h"
#include "core/ports/port_access.h"

// While it lives, every data-register write — to any base address and whatever backend serves
// it, a real port included — feeds the board, BLINK reads of the simulated port answer with the
// board's BLINK line, and the simulated port waits for room in the board's recording, if any. The
// program writes only to the port selected on the panel, so the board always shows what the chips
// on that port should hold; a change of port keeps the board's state, as when the cable is moved.
// On destruction the tap goes and the simulated BLINK floats high.
class VirtualBoardLink final : public PortTap
{
public:
    VirtualBoardLink(VirtualBoard &board, PortAccess &access);
    ~VirtualBoardLink() override;
    VirtualBoardLink(const VirtualBoardLink &) = delete;
    VirtualBoardLink &operator=(const VirtualBoardLink &) = delete;

    void portWritten(int32_t, std::span<const uint8_t> values) override { m_board.feed(values); }
    // A recording notes the time of each write as it is made.
    bool needsEachWrite() const override { return m_board.isRecording(); }
    VirtualBoard &board() { return m_board; }

private:
    VirtualBoard &m_board;
    PortAccess &m_access;
};
