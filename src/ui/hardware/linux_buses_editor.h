// Choosing the kernel's SPI device and I²C bus, the SPI clock and a BLINK line for the Linux buses, with their wiring.
#pragma once

#include "core/ports/gpio/lines.h"
#include "core/ports/linux_buses/backend.h"
#include "ui/hardware/backend_editor.h"
#include "ui/hardware/gpio_line_items.h"

#include <optional>

class QComboBox;
class QLabel;
class QSpinBox;
class WrappedLabel;

// The settings part of the hardware choice for the Linux buses: an SPI device or none, its clock,
// an I²C bus or none (each listed by node and the kernel's name, a PC's own SMBus marked and, when
// chosen, cautioned; listing opens nothing), and a
// GPIO chip and line for BLINK or none (the lines listed as the GPIO lines editor lists them), with
// the Raspberry Pi wiring and the logic level. What cannot be chosen is said in the backend's own
// words: the port chooser's rule on the other address, then the BLINK line's check.
class LinuxBusesEditor : public BackendEditor
{
    Q_OBJECT
public:
    LinuxBusesEditor(LinuxBusFactory &factory, const EditorContext &context, QWidget *parent = nullptr);

    std::string settings() const override { return buses().toString(); }
    QString problem() const override { return m_problem; }
    LinuxBusSettings buses() const;
    // Shows `settings`; a device or chip not listed now stays listed as chosen, "not found now".
    void setBuses(const LinuxBusSettings &settings);

    QComboBox *cboSpi = nullptr;
    QSpinBox *spnClock = nullptr; // kHz
    WrappedLabel *lblClockNote = nullptr; // the controller's nearest clock at or below
    QComboBox *cboI2c = nullptr;
    QComboBox *cboBlinkChip = nullptr;
    QComboBox *cboBlinkLine = nullptr;
    QLabel *lblBlinkPin = nullptr; // the Raspberry Pi header pin of the BLINK line, on a Pi's chip
    WrappedLabel *lblWiring = nullptr;
    WrappedLabel *lblCaution = nullptr; // what answers on a PC's own SMBus, when it is chosen
    WrappedLabel *lblProblem = nullptr;

private:
    void buildControls();
    // Lists the lines of the BLINK chip chosen, selecting `line`; none: the Raspberry Pi's BLINK
    // line where the chip has it, else its first.
    void loadBlinkChip(std::optional<unsigned> line);
    void update();

    LinuxBusFactory &m_factory;
    const GpioSystem &m_gpio; // the chips and lines BLINK may be read from
    PortChooser &m_chooser;
    int32_t m_base;
    GpioChipDescription m_blinkChip;
    GpioLineHolders m_holders; // of the BLINK chip's lines
    QString m_problem;
    bool m_loading = false;
};
