// Choosing the GPIO chip, the six lines that stand for the port's lines, and how the I²C lines are driven.
#pragma once

#include "core/ports/gpio_lines_backend.h"
#include "core/ports/gpio_lines_settings.h"

#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The settings part of the hardware choice for GPIO lines: the chip (by name and label), a line
// for each of D0–D4 and BLINK with the kernel's line names beside the offsets and the lines in use
// marked, and the I²C drive. A choice with a line in use by someone else is refused, naming who.
class GpioLinesEditor : public QWidget
{
    Q_OBJECT
public:
    explicit GpioLinesEditor(GpioLinesFactory &factory, QWidget *parent = nullptr);

    // Shows `settings`; a chip not found now is listed as such.
    void setSettings(const GpioLinesSettings &settings);
    GpioLinesSettings settings() const;
    // Why the lines shown cannot be chosen (one in use by someone else, one chosen twice), in
    // plain words; empty when they can. A chip that cannot be read now refuses nothing: its
    // reason is shown, and the choice is tried when it is applied.
    QString problem() const { return m_problem; }
    bool acceptable() const { return m_problem.isEmpty(); }

    QComboBox *cboChip = nullptr;
    std::array<QComboBox *, GpioLinesSettings::LineCount> cboLines{};
    QPushButton *cmdRaspberryPi = nullptr;
    QRadioButton *optTransistorStage = nullptr;
    QRadioButton *optOpenDrain = nullptr;
    QLabel *lblLogicLevel = nullptr;
    QLabel *lblProblem = nullptr;

signals:
    void settingsChanged();

private:
    void buildControls();
    // Reads the chip chosen in cboChip and lists its lines, keeping the chosen offsets.
    void loadChip(const std::array<unsigned, GpioLinesSettings::LineCount> &lines);
    void selectLines(const std::array<unsigned, GpioLinesSettings::LineCount> &lines);
    void update();

    GpioLinesFactory &m_factory;
    GpioChipDescription m_chip;
    QString m_problem;
    bool m_loading = false;
};
