// The GPIO lines editor: the chip list, one line list per signal, the I²C drive, and what refuses a choice.
#include "ui/virtual_bench/gpio_lines_editor.h"

#include "words/port_words.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{
// Lines this program holds are given back before the new choice is opened, so they are free.
bool heldByOthers(const GpioLineInfo &line) { return line.used && line.consumer != GpioLinesBackend::Consumer; }

// A line can be in use with no consumer name, so the empty name gets a general phrase instead of
// empty quotes. Callers ask this only of lines that `heldByOthers` accepts.
QString holder(const GpioLineInfo &line)
{
    return line.consumer.empty() ? QStringLiteral("the kernel or another program")
                                 : QStringLiteral("\"%1\"").arg(QString::fromStdString(line.consumer));
}

// "17  GPIO17", with whoever holds it: "17  GPIO17 — in use by "spi1 CS1"".
QString lineItemText(unsigned offset, const GpioLineInfo &line)
{
    QString text = QString::number(offset);
    if (!line.name.empty())
        text += QStringLiteral("  ") + QString::fromStdString(line.name);
    // The order matters: once `heldByOthers` has been ruled out, a used line can only be one held
    // under this program's own consumer name. That line is marked, but `update` does not refuse
    // it.
    if (heldByOthers(line))
        text += QStringLiteral(" — in use by ") + holder(line);
    else if (line.used)
        text += QStringLiteral(" — used by this bench");
    return text;
}
} // namespace

// The factory is kept by reference and must outlive the editor. The controls have to exist before
// `setSettings`, which fills them and reads the chip.
GpioLinesEditor::GpioLinesEditor(GpioLinesFactory &factory, QWidget *parent) : QWidget(parent), m_factory(factory)
{
    setObjectName("GpioLinesEditor");
    buildControls();
    setSettings(m_factory.defaultSettings());
}

void GpioLinesEditor::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *grid = new QGridLayout;
    cboChip = new QComboBox(this);
    cboChip->setObjectName("cboChip");
    auto *chipLabel = new QLabel(QStringLiteral("GPIO &chip:"), this);
    chipLabel->setBuddy(cboChip);
    grid->addWidget(chipLabel, 0, 0);
    grid->addWidget(cboChip, 0, 1);
    // The index i is shared by `cboLines`, `GpioLinesSettings::lines`, `lineRole` and
    // `PortWiring::Lines`, so all four must keep the same order. Grid row 0 holds the chip, hence
    // row i + 1.
    for (int i = 0; i < GpioLinesSettings::LineCount; ++i) {
        QComboBox *lines = cboLines[size_t(i)] = new QComboBox(this);
        lines->setObjectName(QStringLiteral("cboLine%1").arg(i));
        auto *label = new QLabel(QStringLiteral("%1 (DB-25 pin %2):")
                                     .arg(QString::fromStdString(GpioLinesSettings::lineRole(i)))
                                     .arg(PortWiring::Lines[i].db25Pin),
                                 this);
        label->setBuddy(lines);
        grid->addWidget(label, i + 1, 0);
        grid->addWidget(lines, i + 1, 1);
        // `update` here is this class's own check of the choice, not the repaint of QWidget, whose
        // name it hides. Filling a list also changes its index, and `m_loading` keeps those
        // signals from running the check.
        connect(lines, &QComboBox::currentIndexChanged, this, &GpioLinesEditor::update);
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    cmdRaspberryPi = new QPushButton(QStringLiteral("&Raspberry Pi lines"), this);
    cmdRaspberryPi->setObjectName("cmdRaspberryPi");
    cmdRaspberryPi->setToolTip(QStringLiteral("GPIO17, 27, 22, 23 and 24 (header pins 11, 13, 15, 16, 18) for D0–D4; "
                                              "GPIO25 (pin 22) for BLINK; ground on pin 14 or 20"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdRaspberryPi);
    buttons->addStretch();
    layout->addLayout(buttons);

    auto *drive = new QGroupBox(QStringLiteral("I²C lines"), this);
    auto *driveLayout = new QVBoxLayout(drive);
    optTransistorStage =
        new QRadioButton(QStringLiteral("through the transistor stage, as in the wiring diagram"), drive);
    optTransistorStage->setObjectName("optTransistorStage");
    optOpenDrain = new QRadioButton(QStringLiteral("open-drain, wired straight to the chip"), drive);
    optOpenDrain->setObjectName("optOpenDrain");
    auto *openDrainNote = new QLabel(
        QStringLiteral("Open-drain: a one bit pulls the line low, a zero bit releases it to the bus pull-ups. The "
                       "five outputs are one request, so the SPI lines are open-drain too and need their pull-ups "
                       "(the diagram's 4K7 resistors)."),
        drive);
    openDrainNote->setWordWrap(true);
    driveLayout->addWidget(optTransistorStage);
    driveLayout->addWidget(optOpenDrain);
    driveLayout->addWidget(openDrainNote);
    auto *group = new QButtonGroup(this);
    group->addButton(optTransistorStage);
    group->addButton(optOpenDrain);
    layout->addWidget(drive);

    lblLogicLevel = new QLabel(QStringLiteral("The board drives and reads these lines at its own logic level (3.3 V on "
                                              "a Raspberry Pi, whose pins do not take 5 V): the chips' supply V+ must "
                                              "suit it, or put level shifters between the board and the chips."),
                               this);
    lblLogicLevel->setObjectName("lblLogicLevel");
    lblLogicLevel->setWordWrap(true);
    layout->addWidget(lblLogicLevel);

    lblProblem = new QLabel(this);
    lblProblem->setObjectName("lblProblem");
    lblProblem->setWordWrap(true);
    QPalette red = lblProblem->palette();
    red.setColor(QPalette::WindowText, QColor(192, 0, 0));
    lblProblem->setPalette(red);
    layout->addWidget(lblProblem);

    // When the chip changes, the line lists still show the previous chip's entries, so
    // `settings().lines` carries the chosen offsets over to the new chip. During `setSettings` the
    // flag suppresses this, because clearing and refilling the chip list would otherwise read a
    // chip at each index change.
    connect(cboChip, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            loadChip(settings().lines);
    });
    // Only the six lines are set; the chip selected in `cboChip` stays as it is.
    connect(cmdRaspberryPi, &QPushButton::clicked, this, [this] { selectLines(GpioLinesSettings::RaspberryPiLines); });
    // One connection is enough: the two buttons exclude each other, so choosing either one toggles
    // this one.
    connect(optTransistorStage, &QRadioButton::toggled, this, &GpioLinesEditor::update);
}

// Rebuilds the chip list with signals held off, then calls `loadChip` once with the lines passed
// in. Listeners therefore get a single `settingsChanged`, sent when all the controls agree, and
// not one for each control touched on the way.
void GpioLinesEditor::setSettings(const GpioLinesSettings &settings)
{
    m_loading = true;
    cboChip->clear();
    for (const PortCandidate &candidate : m_factory.candidates()) {
        const QString path = QString::fromStdString(candidate.id);
        // The list shows only the part after the last slash, so "/dev/gpiochip0" reads
        // "gpiochip0", while the item's data keeps the full path that `settings` and `loadChip`
        // use.
        cboChip->addItem(path.section('/', -1) + QStringLiteral(" — ") + QString::fromStdString(candidate.detail),
                         path);
    }
    const QString chip = QString::fromStdString(settings.chip);
    // Without this entry the index would be -1 and `settings` would return an empty chip, losing
    // the stored choice merely because the chip is absent now.
    if (cboChip->findData(chip) < 0)
        cboChip->addItem(chip + QStringLiteral(" — not found"), chip);
    cboChip->setCurrentIndex(cboChip->findData(chip));
    (settings.i2c == GpioLinesSettings::I2cDrive::OpenDrain ? optOpenDrain : optTransistorStage)->setChecked(true);
    m_loading = false;
    loadChip(settings.lines);
}

// Built from the controls at each call; no other copy is kept. A list with nothing selected leaves
// that line at the value a new GpioLinesSettings has, so the result alone does not show that a
// line is missing. `update` looks at the list's index for that.
GpioLinesSettings GpioLinesEditor::settings() const
{
    GpioLinesSettings s;
    s.chip = cboChip->currentData().toString().toStdString();
    for (size_t i = 0; i < s.lines.size(); ++i)
        if (cboLines[i]->currentIndex() >= 0)
            s.lines[i] = cboLines[i]->currentData().toUInt();
    s.i2c = optOpenDrain->isChecked() ? GpioLinesSettings::I2cDrive::OpenDrain
                                      : GpioLinesSettings::I2cDrive::TransistorStage;
    return s;
}

// Reads the selected chip into `m_chip` and refills the six lists from it. `m_loading` must be on
// meanwhile: clearing and adding items move the index, and `update` would then judge half-filled
// lists.
void GpioLinesEditor::loadChip(const std::array<unsigned, GpioLinesSettings::LineCount> &lines)
{
    m_loading = true;
    m_chip = m_factory.describeChip(cboChip->currentData().toString().toStdString());
    for (size_t i = 0; i < cboLines.size(); ++i) {
        QComboBox *box = cboLines[i];
        box->clear();
        // A chip that cannot be read now keeps the lines chosen, to be tried when it can.
        if (m_chip.error)
            box->addItem(QString::number(lines[i]), lines[i]);
        // The offset is both the position in `m_chip.lines` and the item's data. `update` relies
        // on this when it uses a chosen offset as an index.
        for (unsigned offset = 0; offset < m_chip.lines.size(); ++offset) {
            const GpioLineInfo &line = m_chip.lines[offset];
            box->addItem(lineItemText(offset, line), offset);
            if (heldByOthers(line))
                box->setItemData(box->count() - 1, QColor(160, 0, 0), Qt::ForegroundRole);
        }
    }
    m_loading = false;
    selectLines(lines);
}

// Selects by offset, not by row. An offset the chip lacks, say 17 on a chip with 8 lines, makes
// `findData` return -1, which clears that list, and `update` then asks for a line. The check runs
// once, after all six are set, so passing states such as two lists briefly on one line are not
// reported.
void GpioLinesEditor::selectLines(const std::array<unsigned, GpioLinesSettings::LineCount> &lines)
{
    m_loading = true;
    for (size_t i = 0; i < lines.size(); ++i)
        cboLines[i]->setCurrentIndex(cboLines[i]->findData(lines[i]));
    m_loading = false;
    update();
}

// Works out `m_problem` from the controls and stops at the first one found. `settingsChanged` goes
// out last, because the listening dialog calls `problem()` at once to decide about its OK button.
void GpioLinesEditor::update()
{
    if (m_loading)
        return;
    const GpioLinesSettings s = settings();
    m_problem.clear();
    // A chip missing or closed to this user now is not a reason to refuse the choice (it is tried
    // again by Try again); the editor only says why it cannot show the lines.
    const bool chipReadable = m_chip.error == 0;
    for (int i = 0; i < GpioLinesSettings::LineCount && chipReadable && m_problem.isEmpty(); ++i) {
        const QString role = QString::fromStdString(GpioLinesSettings::lineRole(i));
        if (cboLines[size_t(i)]->currentIndex() < 0) {
            m_problem = QStringLiteral("Choose a line for %1.").arg(role);
            break;
        }
        const unsigned offset = s.lines[size_t(i)];
        // Comparing with earlier lines only is enough. With offsets 17, 27, 22, 23, 24, 17 the
        // clash appears at i = 5 against j = 0. Since the loop ends at the first problem, the
        // lines before i are all different and at most one j can match.
        for (int j = 0; j < i; ++j)
            if (s.lines[size_t(j)] == offset)
                m_problem =
                    QStringLiteral("Line %1 is chosen for both %2 and %3 — each signal needs a line of its own.")
                        .arg(offset)
                        .arg(QString::fromStdString(GpioLinesSettings::lineRole(j)), role);
        // The index is in range because the list has a selection and its items were made from
        // `m_chip.lines`. A clash found above takes precedence over a line in use.
        const GpioLineInfo &line = m_chip.lines[offset];
        if (m_problem.isEmpty() && heldByOthers(line))
            m_problem =
                QStringLiteral("Line %1%2 is in use by %3 — choose another line for %4.")
                    .arg(offset)
                    .arg(line.name.empty() ? QString() : QStringLiteral(" (%1)").arg(QString::fromStdString(line.name)),
                         holder(line), role);
    }
    // The chip's fault goes only to the label, not to `m_problem`, so `acceptable()` stays true
    // while the chip cannot be read.
    const QString shown =
        chipReadable ? m_problem : QString::fromStdString(portFaultText(m_chip.problem, ActionWords::window()));
    lblProblem->setText(shown);
    lblProblem->setVisible(!shown.isEmpty());
    emit settingsChanged();
}
