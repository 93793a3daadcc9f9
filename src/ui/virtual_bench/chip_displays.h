// The Virtual Bench's displays: the board's size, each chip's LED display, and what the drawing is.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

struct BusState;
class LedDisplay;
class QCheckBox;
class QGroupBox;
class QLabel;
class QSpinBox;
class ScrollPane;
class VirtualBoard;

// The chain's and the bus's displays, as many as the board has chips, in as many columns as the
// width holds and scrolling where the height does not; above them the board's size (set here or
// following the panel's driver count), below them a note on how the characters are drawn. Its
// height follows its width and the height its displays' area is given (heightFor).
class ChipDisplays : public QWidget
{
    Q_OBJECT
public:
    // How high the displays' area is kept where the window has room: about two rows.
    static constexpr int LeastAreaHeight = 220;

    explicit ChipDisplays(VirtualBoard &board, QWidget *parent = nullptr);

    // Chain chip `number` 1..16 when `spi`, else bus chip `number`; null out of range.
    LedDisplay *display(bool spi, int number) const;
    // While "Follow the panel's driver count" is on, sizes the board as the panel's counts say.
    void follow(const BusState &panel);
    // Renders every shown chip at `nowNs`; only the displays whose image changed repaint.
    void refresh(int64_t nowNs);

    // The height the displays' area needs at the part's `width` to show them all without
    // scrolling, and the least that shows one row of them.
    int areaHeight(int width) const;
    int oneRowHeight(int width) const;
    // The part's height at `width` with its displays' area `area` high.
    int heightFor(int width, int area) const;
    // The displays' area is never lower than `height`; what does not fit scrolls.
    void setLeastAreaHeight(int height);
    // For a board the port does not feed (a replay's chips at its cursor): the size controls
    // hidden (its owner sizes the board through the spin boxes), each group shown only where asked.
    void setSizeControlsShown(bool shown);
    void setGroupsShown(bool spi, bool i2c);

    QSpinBox *spnChainLength = nullptr;
    QSpinBox *spnBusSize = nullptr;
    QCheckBox *chkFollowPanel = nullptr;
    ScrollPane *displayArea = nullptr;
    QLabel *lblGlyphNote = nullptr;

signals:
    // The board gained or lost chips: the window may need another height.
    void sizesChanged();
    // "Follow the panel's driver count" was turned on or off.
    void followToggled(bool on);

private:
    void updateSizes();

    VirtualBoard &m_board;
    std::array<LedDisplay *, 16> m_spiDisplays{};
    std::array<LedDisplay *, 16> m_i2cDisplays{};
    QGroupBox *m_spiGroup = nullptr;
    QGroupBox *m_i2cGroup = nullptr;
};
