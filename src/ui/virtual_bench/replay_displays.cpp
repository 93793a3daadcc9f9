// The replay's displays: groups sized as the replay found them, the chips at the cursor copied in and drawn.
#include "ui/virtual_bench/replay_displays.h"

#include "core/replay/capture_load.h"
#include "ui/common/frame.h"
#include "ui/virtual_bench/column_flow_layout.h"
#include "ui/virtual_bench/led_display.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace
{
constexpr int kColumns = 2; // displays per row in each group, where there is room
}

ReplayDisplays::ReplayDisplays(QWidget *parent) : QWidget(parent)
{
    setObjectName("replayDisplays");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *displays = new QWidget;
    auto *groups = new QHBoxLayout(displays);
    groups->setContentsMargins(0, 0, 0, 0);
    m_spiGroup = new Frame(QStringLiteral("KLD7140 SPI chain at the cursor"), displays);
    m_i2cGroup = new Frame(QStringLiteral("KLD7141 I²C bus at the cursor"), displays);
    for (bool spi : {true, false}) {
        QGroupBox *group = spi ? m_spiGroup : m_i2cGroup;
        auto *grid = new ColumnFlowLayout(group, kColumns);
        grid->setSpacing(6);
        for (int n = 1; n <= VirtualBoard::MaxChips; ++n) {
            auto *d = new LedDisplay(m_board, spi, n, group);
            d->setObjectName(QStringLiteral("replayDisplay%1%2").arg(spi ? "Spi" : "I2c").arg(n));
            grid->addWidget(d);
            (spi ? m_spiDisplays : m_i2cDisplays)[size_t(n - 1)] = d;
        }
        groups->addWidget(group, 0, Qt::AlignTop);
    }
    groups->addStretch();
    displayArea = new QScrollArea(this);
    displayArea->setObjectName("replayDisplayArea");
    displayArea->setWidget(displays);
    displayArea->setWidgetResizable(true);
    displayArea->setFrameShape(QFrame::NoFrame);
    displayArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the displays reflow instead
    layout->addWidget(displayArea, 1);
    lblBlink = new QLabel(this);
    lblBlink->setObjectName("lblReplayBlink");
    lblBlink->setWordWrap(true);
    layout->addWidget(lblBlink);
    setReplay(nullptr);
}

void ReplayDisplays::setReplay(const CaptureLoad *load)
{
    const bool chain = load && load->showsChain(), bus = load && load->showsBus();
    m_board.setChainLength(chain ? load->chainLength : 1);
    m_board.setBusSize(bus ? std::max(load->busSize, 1) : 1);
    m_spiGroup->setVisible(chain);
    m_i2cGroup->setVisible(bus);
    for (int n = 1; n <= VirtualBoard::MaxChips; ++n) {
        m_spiDisplays[size_t(n - 1)]->setVisible(chain && n <= m_board.chainLength());
        m_i2cDisplays[size_t(n - 1)]->setVisible(bus && n <= m_board.busSize());
    }
    m_blinkName.clear();
    if (load && load->mapping.has(Role::Blink) && load->mapping.of(Role::Blink) < load->header.channels.size())
        m_blinkName = QString::fromStdString(load->header.channels[load->mapping.of(Role::Blink)].name);
    for (QGroupBox *g : {m_spiGroup, m_i2cGroup})
        g->updateGeometry();
    displayArea->widget()->layout()->invalidate();
    // Never narrower than one column of displays in each group shown beside a vertical scroll
    // bar, so nothing is cut off at the right.
    displayArea->setMinimumWidth(displayArea->widget()->minimumSizeHint().width() + 2 * displayArea->frameWidth()
                                 + displayArea->verticalScrollBar()->sizeHint().width());
    layout()->invalidate();
    updateGeometry();
}

void ReplayDisplays::showAt(const ChipStates &states, int64_t nowNs, std::optional<bool> capturedBlink)
{
    m_board.setChips(states.chain, states.bus);
    m_nowNs = nowNs;
    for (int n = 1; n <= VirtualBoard::MaxChips; ++n) {
        if (m_spiDisplays[size_t(n - 1)]->isVisibleTo(this))
            m_spiDisplays[size_t(n - 1)]->refresh(nowNs);
        if (m_i2cDisplays[size_t(n - 1)]->isVisibleTo(this))
            m_i2cDisplays[size_t(n - 1)]->refresh(nowNs);
    }
    QString text = QStringLiteral("BLINK at the cursor: %1 from the chips")
                       .arg(m_board.blinkLine(nowNs) ? QStringLiteral("high") : QStringLiteral("low"));
    if (!m_blinkName.isEmpty() && capturedBlink)
        text += QStringLiteral(", %1 in the capture (%2)")
                    .arg(*capturedBlink ? QStringLiteral("high") : QStringLiteral("low"), m_blinkName);
    if (lblBlink->text() != text)
        lblBlink->setText(text);
}

LedDisplay *ReplayDisplays::display(bool spi, int number) const
{
    if (number < 1 || number > VirtualBoard::MaxChips)
        return nullptr;
    return (spi ? m_spiDisplays : m_i2cDisplays)[size_t(number - 1)];
}

int ReplayDisplays::areaHeight(int width) const
{
    const int inside = width - 2 * displayArea->frameWidth();
    const QWidget *displays = displayArea->widget();
    const int height = displays->hasHeightForWidth() ? displays->heightForWidth(inside) : displays->sizeHint().height();
    return height + 2 * displayArea->frameWidth();
}
