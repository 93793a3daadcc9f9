// The replay's displays: the bench's displays on a board of their own, sized as the replay found it, the chips at the cursor copied in.
#include "ui/virtual_bench/replay_displays.h"

#include "core/replay/capture_load.h"
#include "ui/virtual_bench/chip_displays.h"
#include "ui/virtual_bench/led_display.h"

#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

// Shows a replay's chips by feeding a private board to the same display widget the live bench
// uses. setReplay fixes the sizes, the visible groups and the BLINK channel's name once per
// capture; showAt then copies in the chip states for each cursor position. Starting with a null
// replay leaves both groups hidden.
ReplayDisplays::ReplayDisplays(QWidget *parent) : QWidget(parent)
{
    setObjectName("replayDisplays");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    chips = new ChipDisplays(m_board, this);
    chips->setObjectName("replayChipDisplays");
    chips->setSizeControlsShown(false);
    chips->lblGlyphNote->hide(); // the live bench says it; the replay has no room to spare
    layout->addWidget(chips, 1);
    lblBlink = new QLabel(this);
    lblBlink->setObjectName("lblReplayBlink");
    lblBlink->setWordWrap(true);
    layout->addWidget(lblBlink);
    setReplay(nullptr);
}

void ReplayDisplays::setReplay(const CaptureLoad *load)
{
    const bool chain = load && load->showsChain(), bus = load && load->showsBus();
    chips->spnChainLength->setValue(chain ? load->chainLength : 1);
    // A shown bus gets at least one chip even if the load counted none; a hidden group is set to
    // 1.
    chips->spnBusSize->setValue(bus ? std::max(load->busSize, 1) : 1);
    chips->setGroupsShown(chain, bus);
    m_blinkName.clear();
    // A mapping beyond the header's channels is treated as unmapped, which keeps the index in
    // range.
    if (load && load->mapping.has(Role::Blink) && load->mapping.of(Role::Blink) < load->header.channels.size())
        m_blinkName = QString::fromStdString(load->header.channels[load->mapping.of(Role::Blink)].name);
    updateGeometry();
}

void ReplayDisplays::showAt(const ChipStates &states, int64_t nowNs, std::optional<bool> capturedBlink)
{
    // The copy comes first because the BLINK level below is read from this board.
    m_board.setChips(states.chain, states.bus);
    chips->refresh(nowNs);
    QString text = QStringLiteral("BLINK at the cursor: %1 from the chips")
                       .arg(m_board.blinkLine(nowNs) ? QStringLiteral("high") : QStringLiteral("low"));
    if (!m_blinkName.isEmpty() && capturedBlink)
        text += QStringLiteral(", %1 in the capture (%2)")
                    .arg(*capturedBlink ? QStringLiteral("high") : QStringLiteral("low"), m_blinkName);
    // Setting only changed text spares the label a new layout on every cursor move.
    if (lblBlink->text() != text)
        lblBlink->setText(text);
}

LedDisplay *ReplayDisplays::display(bool spi, int number) const { return chips->display(spi, number); }

int ReplayDisplays::naturalHeight(int width) const
{
    // The label wraps, so its height depends on the width; the margins are zero, leaving one
    // spacing to add.
    return chips->heightFor(width, chips->areaHeight(width)) + layout()->spacing() + lblBlink->heightForWidth(width);
}
