// The wiring of a USB bit-bang adapter: which adapter pin takes the place of which parallel port pin, and the levels its pins drive.
#pragma once

#include "core/ports/usb_bitbang/adapter_family.h"
#include "ui/hardware/backend_editor.h"

class QLabel;
class QTableWidget;
class UsbBitBangFactory;

// A caption, the pin table of one adapter family and channel (adapter pin, data bit, signal, the
// connection diagram's DB-25 pin), the note that the interface parts stay as drawn, and what the
// family's pins drive against the chips' supply. An adapter unplugged now shows the family its
// choice remembers; its settings remember the family shown.
class UsbPinTable : public BackendEditor
{
    Q_OBJECT
public:
    UsbPinTable(UsbBitBangFactory &factory, const EditorContext &context, QWidget *parent = nullptr);
    UsbPinTable(UsbChipFamily family, int channel, QWidget *parent = nullptr);

    std::string settings() const override;
    QString problem() const override { return {}; }
    UsbChipFamily family() const { return m_family; }

    QTableWidget *table = nullptr; // null when the family has no bit-bang pins, or is not known
    QLabel *lblLogicLevel = nullptr; // null with the table

private:
    void build(int channel);

    UsbChipFamily m_family;
};
