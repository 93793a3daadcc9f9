// The blink-phase display: one status read, shown as text and colour.
#include "ui/panel/blink_monitor.h"

#include "core/bus/bus.h"

#include <QColor>
#include <QLabel>
#include <QPalette>

void ShowBlinkPhase(Bus &bus, QLabel *label)
{
    const BusState &state = bus.state();
    const bool high = bus.DlPortReadPortUshort(state.PortAddress + 1) & state.BlinkMask;
    const QString text = high ? QStringLiteral("High - Phase 0") : QStringLiteral("Low - Phase 1");
    // Rewriting an unchanged label would only cost repaints; the visible result is the same.
    if (label->text() == text)
        return;
    label->setText(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, high ? QColor(255, 0, 0) : QColor(0, 255, 0));
    label->setPalette(palette);
}
