// The BLINK readings: which source each level comes from, and its phase in words and colour.
#include "ui/virtual_bench/blink_readings.h"

#include "core/board/virtual_board.h"
#include "core/bus/bus.h"
#include "ui/common/wrapped_label.h"
#include "ui/virtual_bench/panel_address.h"

#include <QVBoxLayout>

// Builds two word-wrapped bold labels and keeps them in step with the virtual board's BLINK line
// and, where a real port has such an input, with the port's last reading. The constructor leaves
// both texts empty, and refresh() fills them. Each refresh() gathers the current state through the
// bus's chooser and access, compares it with what was last shown, and touches the labels only on a
// difference.
BlinkReadings::BlinkReadings(const VirtualBoard &board, Bus &bus, QWidget *parent)
    : QWidget(parent), m_board(board), m_bus(bus)
{
    setObjectName("blink");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Both wrap: the window stays narrow.
    lblPortBlink = new WrappedLabel(QString(), this);
    lblPortBlink->setObjectName("lblPortBlink");
    lblBlink = new WrappedLabel(QString(), this);
    lblBlink->setObjectName("lblBlink");
    QFont bold = lblBlink->font();
    bold.setBold(true);
    for (QLabel *blink : {lblPortBlink, lblBlink}) {
        blink->setFont(bold);
        layout->addWidget(blink);
    }
    lblPortBlink->hide();
}

void BlinkReadings::refresh()
{
    PortChooser &chooser = m_bus.chooser();
    const int32_t base = panelAddress(m_bus.state());
    const PortChoice *choice = chooser.choice(base);
    const bool real = choice && choice->real();
    // The chooser is asked for a backend only once the choice is known to be real; a missing
    // choice counts as not real.
    const bool readsPort = real && chooser.backendFor(base).hasBlinkLine();
    const int port = readsPort ? m_bus.access().lastBlink(base) : -1;
    const bool high = m_board.blinkLine();
    // One key holds everything the labels depend on: "1 1 0 1" is a real port whose input reads
    // low while the chips' line is high. m_shown starts empty, so the first call gets past the
    // comparison.
    const QString shown = QStringLiteral("%1 %2 %3 %4").arg(real).arg(readsPort).arg(port).arg(high);
    if (shown == m_shown)
        return;
    m_shown = shown;
    const auto show = [](QLabel *label, const QString &source, int level) {
        // The phase stays on one line when the text wraps.
        label->setText(source
                       + (level < 0    ? QStringLiteral("not read yet")
                          : level != 0 ? QStringLiteral("High\u00A0-\u00A0Phase\u00A00")
                                       : QStringLiteral("Low\u00A0-\u00A0Phase\u00A01")));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, level < 0 ? Qt::black : level ? QColor(200, 0, 0) : QColor(0, 150, 0));
        label->setPalette(pal);
    };
    show(lblBlink,
         readsPort ? QStringLiteral("The virtual chips' BLINK: ")
         : real    ? QStringLiteral("The virtual chips' BLINK (what the panel shows; the port has no BLINK input): ")
                   : QStringLiteral("BLINK line: "),
         high);
    if (readsPort)
        show(lblPortBlink, QStringLiteral("The port's BLINK input (what the panel shows): "), port);
    // The hidden label may keep an old text. readsPort is part of the key, so a port gaining the
    // input rewrites the text before it shows.
    lblPortBlink->setVisible(readsPort);
}
