// The displays part: the board's size controls, the chips' displays in their groups, the glyph note.
#include "ui/virtual_bench/chip_displays.h"

#include "core/board/virtual_board.h"
#include "core/bus/bus_state.h"
#include "ui/common/frame.h"
#include "ui/virtual_bench/column_flow_layout.h"
#include "ui/virtual_bench/led_display.h"
#include "ui/virtual_bench/scroll_pane.h"
#include "ui/virtual_bench/wrapping_row.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
constexpr int kColumns = 2; // displays per row in each group, where there is room
}

ChipDisplays::ChipDisplays(VirtualBoard &board, QWidget *parent) : QWidget(parent), m_board(board)
{
    setObjectName("displays");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // One row where there is room, more where the window is narrow.
    auto *sizes = new WrappingRow;
    spnChainLength = new QSpinBox(this);
    spnChainLength->setObjectName("spnChainLength");
    spnChainLength->setRange(1, VirtualBoard::MaxChips);
    spnChainLength->setValue(m_board.chainLength());
    spnBusSize = new QSpinBox(this);
    spnBusSize->setObjectName("spnBusSize");
    spnBusSize->setRange(1, VirtualBoard::MaxChips);
    spnBusSize->setValue(m_board.busSize());
    chkFollowPanel = new QCheckBox(QStringLiteral("Follow the panel's driver count"), this);
    chkFollowPanel->setObjectName("chkFollowPanel");
    // Each count with its label, kept together.
    const auto labelled = [this](const QString &text, QSpinBox *spin) {
        auto *pair = new QWidget(this);
        auto *row = new QHBoxLayout(pair);
        row->setContentsMargins(0, 0, 12, 0);
        auto *label = new QLabel(text, pair);
        label->setBuddy(spin);
        row->addWidget(label);
        row->addWidget(spin);
        spin->setParent(pair);
        return pair;
    };
    sizes->addWidget(labelled(QStringLiteral("SPI chain length:"), spnChainLength));
    sizes->addWidget(labelled(QStringLiteral("I²C chips:"), spnBusSize));
    sizes->addWidget(chkFollowPanel);
    layout->addLayout(sizes);
    connect(spnChainLength, &QSpinBox::valueChanged, this, [this](int n) {
        m_board.setChainLength(n);
        updateSizes();
    });
    connect(spnBusSize, &QSpinBox::valueChanged, this, [this](int n) {
        m_board.setBusSize(n);
        updateSizes();
    });
    connect(chkFollowPanel, &QCheckBox::toggled, this, [this](bool on) {
        spnChainLength->setEnabled(!on);
        spnBusSize->setEnabled(!on);
        emit followToggled(on);
    });

    auto *displays = new QWidget;
    // The two groups side by side where there is room, one above the other where there is not.
    auto *groups = new ColumnFlowLayout(displays, 2);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(6);
    m_spiGroup = new Frame(QStringLiteral("KLD7140 SPI chain"), displays);
    m_i2cGroup = new Frame(QStringLiteral("KLD7141 I²C bus"), displays);
    for (bool spi : {true, false}) {
        QGroupBox *group = spi ? m_spiGroup : m_i2cGroup;
        // Two displays a row where there is room, fewer (and more rows) where there is not.
        auto *grid = new ColumnFlowLayout(group, kColumns);
        grid->setSpacing(6);
        for (int n = 1; n <= VirtualBoard::MaxChips; ++n) {
            auto *d = new LedDisplay(m_board, spi, n, group);
            grid->addWidget(d);
            (spi ? m_spiDisplays : m_i2cDisplays)[size_t(n - 1)] = d;
        }
        groups->addWidget(group);
    }
    displayArea = new ScrollPane(this);
    displayArea->setObjectName("displayArea");
    displayArea->setWidget(displays);
    // Never narrower than one column of displays beside a vertical scroll bar, so nothing is cut
    // off at the right.
    displayArea->setMinimumWidth(displays->minimumSizeHint().width() + 2 * displayArea->frameWidth()
                                 + 2 * ScrollPane::FocusRing + displayArea->verticalScrollBar()->sizeHint().width());
    layout->addWidget(displayArea, 1);

    lblGlyphNote = new QLabel(
        QStringLiteral("The built-in characters are drawn from our own 5x7 glyphs, an approximation of the chips' "
                       "character set; user characters are exact."),
        this);
    lblGlyphNote->setObjectName("lblGlyphNote");
    lblGlyphNote->setWordWrap(true);
    QFont small = lblGlyphNote->font();
    small.setItalic(true);
    lblGlyphNote->setFont(small);
    layout->addWidget(lblGlyphNote);
    updateSizes();
}

LedDisplay *ChipDisplays::display(bool spi, int number) const
{
    if (number < 1 || number > VirtualBoard::MaxChips)
        return nullptr;
    return (spi ? m_spiDisplays : m_i2cDisplays)[size_t(number - 1)];
}

void ChipDisplays::follow(const BusState &panel)
{
    if (!chkFollowPanel->isChecked())
        return;
    if (panel.SpiDriverCount > 0 && panel.SpiDriverCount != spnChainLength->value())
        spnChainLength->setValue(panel.SpiDriverCount);
    if (panel.I2cDriverCount > 0 && panel.I2cDriverCount != spnBusSize->value())
        spnBusSize->setValue(panel.I2cDriverCount);
}

void ChipDisplays::refresh(int64_t nowNs)
{
    for (int n = 1; n <= m_board.chainLength(); ++n)
        m_spiDisplays[size_t(n - 1)]->refresh(nowNs);
    for (int n = 1; n <= m_board.busSize(); ++n)
        m_i2cDisplays[size_t(n - 1)]->refresh(nowNs);
}

void ChipDisplays::updateSizes()
{
    for (int n = 1; n <= VirtualBoard::MaxChips; ++n) {
        m_spiDisplays[size_t(n - 1)]->setVisible(n <= m_board.chainLength());
        m_i2cDisplays[size_t(n - 1)]->setVisible(n <= m_board.busSize());
    }
    // Hints are cached up the chain of layouts until events run; ask afresh.
    for (QGroupBox *g : {m_spiGroup, m_i2cGroup})
        g->updateGeometry();
    displayArea->widget()->layout()->invalidate();
    layout()->invalidate();
    emit sizesChanged();
}

int ChipDisplays::areaHeight(int width) const { return displayArea->fullHeight(width); }

int ChipDisplays::oneRowHeight(int width) const
{
    // A group is at least one row of displays high.
    const int row = std::max(m_spiGroup->minimumSizeHint().height(), m_i2cGroup->minimumSizeHint().height());
    return std::min(areaHeight(width), row + 2 * displayArea->frameWidth() + 2 * ScrollPane::FocusRing);
}

int ChipDisplays::heightFor(int width, int area) const
{
    // The rows of the part at this width: word-wrapped texts take the lines the width needs, the
    // displays' area the height given (its own hint is cached at its first use).
    const QMargins m = layout()->contentsMargins();
    const int inside = width - m.left() - m.right();
    int total = m.top() + m.bottom(), rows = 0;
    for (int i = 0; i < layout()->count(); ++i) {
        QLayoutItem *item = layout()->itemAt(i);
        if (item->isEmpty())
            continue;
        ++rows;
        if (item->widget() == displayArea)
            total += area;
        else
            total += item->hasHeightForWidth() ? item->heightForWidth(inside) : item->sizeHint().height();
    }
    return total + std::max(0, rows - 1) * std::max(0, layout()->spacing());
}

void ChipDisplays::setLeastAreaHeight(int height)
{
    if (displayArea->minimumHeight() != height)
        displayArea->setMinimumHeight(height);
}

void ChipDisplays::setSizeControlsShown(bool shown)
{
    for (QWidget *w : {static_cast<QWidget *>(spnChainLength), static_cast<QWidget *>(spnBusSize),
                       static_cast<QWidget *>(chkFollowPanel)})
        w->setVisible(shown);
    for (QLabel *label : findChildren<QLabel *>())
        if (label->buddy() == spnChainLength || label->buddy() == spnBusSize)
            label->setVisible(shown);
    updateSizes();
}

void ChipDisplays::setGroupsShown(bool spi, bool i2c)
{
    m_spiGroup->setVisible(spi);
    m_i2cGroup->setVisible(i2c);
    updateSizes();
}
