// The replay's displays: what each chip of the capture's board shows at the time cursor, and BLINK there.
#pragma once

#include "core/board/virtual_board.h"

#include <QWidget>

#include <cstdint>
#include <optional>

struct CaptureLoad;
struct ChipStates;
class ChipDisplays;
class LedDisplay;
class QLabel;

// The chain's displays (as many as the replay's chain length) when the capture drives the chain,
// the bus's when it drives the bus, drawn as the live bench draws them; under them the BLINK line
// at the cursor: the chips' (their phases follow the capture's time) and, where the capture has
// a BLINK line mapped, the capture's. The chips are a board of their own that no port feeds: the
// replay's chips at the cursor are copied into it.
class ReplayDisplays : public QWidget
{
    Q_OBJECT
public:
    explicit ReplayDisplays(QWidget *parent = nullptr);

    // The replay's board: its sizes and which groups show (null: none).
    void setReplay(const CaptureLoad *load);
    // The chips as `states` holds them, drawn at `nowNs` (the cursor's time as the board's clock);
    // `capturedBlink`: the capture's BLINK line there, if it has one.
    void showAt(const ChipStates &states, int64_t nowNs, std::optional<bool> capturedBlink);

    // Chain chip `number` when `spi`, else bus chip `number`; null out of range.
    LedDisplay *display(bool spi, int number) const;
    const VirtualBoard &board() const { return m_board; }
    // The height the displays and the BLINK line need at `width` to show every display.
    int naturalHeight(int width) const;

    ChipDisplays *chips = nullptr;
    QLabel *lblBlink = nullptr;

private:
    VirtualBoard m_board;
    QString m_blinkName; // the capture's BLINK channel, empty when none is mapped
};
