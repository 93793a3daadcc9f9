// The wiring of a USB bit-bang adapter: which adapter pin takes the place of which parallel port pin.
#pragma once

#include "core/ports/usb_adapter_family.h"

#include <QWidget>

class QTableWidget;

// A caption, the pin table of one adapter family and channel (adapter pin, data bit, signal, the
// connection diagram's DB-25 pin) and the note that the interface parts stay as drawn.
class UsbPinTable : public QWidget
{
    Q_OBJECT
public:
    UsbPinTable(UsbChipFamily family, int channel, QWidget *parent = nullptr);

    QTableWidget *table = nullptr; // null when the family has no bit-bang pins
};
