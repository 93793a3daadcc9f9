// The Virtual Bench's BLINK: the virtual chips' level, and where a real port serves, its BLINK input.
#pragma once

#include <QString>
#include <QWidget>

class Bus;
class QLabel;
class VirtualBoard;

// With the simulated port there is one BLINK: the virtual chips', which the port reads. A real
// port reads its own input, which may say otherwise: both are shown, each named. A real port with
// no BLINK input (the Linux buses without a BLINK line) gives the panel the virtual chips' BLINK,
// and this says so.
class BlinkReadings : public QWidget
{
    Q_OBJECT
public:
    BlinkReadings(const VirtualBoard &board, Bus &bus, QWidget *parent = nullptr);

    // Shows the levels as they are now (nothing is redrawn when they are unchanged).
    void refresh();

    // The port's BLINK input as last read (what the panel shows), shown only where a port has one.
    QLabel *lblPortBlink = nullptr;
    QLabel *lblBlink = nullptr;

private:
    const VirtualBoard &m_board;
    Bus &m_bus;
    QString m_shown;
};
