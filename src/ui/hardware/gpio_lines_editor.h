// Choosing the six lines of a GPIO chip that stand for the port's lines, and how the I²C lines are driven.
#pragma once

#include "core/ports/gpio_lines/backend.h"
#include "core/ports/gpio_lines/settings.h"
#include "ui/hardware/backend_editor.h"
#include "ui/hardware/gpio_line_items.h"

#include <array>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class WrappedLabel;

// The settings part of the hardware choice for GPIO lines on the chip the chooser's list selected:
// a line for each of D0–D4 and BLINK with the kernel's line names beside the offsets, who holds
// each line in use ("this choice", the other address, another program), the Raspberry Pi header
// pin of each row on a Pi's chip, and the I²C drive. What cannot be chosen is said in the backend's
// own words: the port chooser's rule on the other address, then the backend's line check.
class GpioLinesEditor : public BackendEditor
{
    Q_OBJECT
public:
    GpioLinesEditor(GpioLinesFactory &factory, const EditorContext &context, QWidget *parent = nullptr);

    std::string settings() const override { return lines().settingsText(); }
    QString problem() const override { return m_problem; }
    // The whole choice the editor shows, its chip included.
    GpioLinesSettings lines() const;
    // Shows `settings`' lines and drive (its chip stays the editor's).
    void setLines(const GpioLinesSettings &settings);

    std::array<QComboBox *, GpioLinesSettings::LineCount> cboLines{};
    // The Raspberry Pi header pin of each row's line, and of ground; hidden on other chips.
    std::array<QLabel *, GpioLinesSettings::LineCount> lblHeaderPins{};
    QLabel *lblGroundPins = nullptr;
    QPushButton *cmdRaspberryPi = nullptr;
    QRadioButton *optTransistorStage = nullptr;
    QRadioButton *optOpenDrain = nullptr;
    WrappedLabel *lblOpenDrainNote = nullptr;
    WrappedLabel *lblLogicLevel = nullptr;
    WrappedLabel *lblProblem = nullptr;

private:
    void buildControls();
    // Lists the chip's lines in every row, keeping the chosen offsets.
    void loadChip(const std::array<unsigned, GpioLinesSettings::LineCount> &lines);
    void selectLines(const std::array<unsigned, GpioLinesSettings::LineCount> &lines);
    void update();

    GpioLinesFactory &m_factory;
    PortChooser &m_chooser;
    int32_t m_base;
    std::string m_device;
    GpioChipDescription m_chip;
    bool m_piHeader = false;
    // The lines this address's choice holds on this chip now (given back before a new choice is
    // opened), and those the other address holds.
    GpioLineHolders m_holders;
    QString m_problem;
    bool m_loading = false;
};
