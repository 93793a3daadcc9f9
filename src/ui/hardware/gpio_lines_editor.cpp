// The GPIO lines editor: one line list per signal with who holds each line, the Raspberry Pi header pins, the I²C drive, and what refuses a choice.
#include "ui/hardware/gpio_lines_editor.h"

#include "core/ports/gpio/raspberry_pi.h"
#include "core/ports/port_chooser.h"
#include "ui/common/wrapped_label.h"
#include "ui/hardware/gpio_line_items.h"
#include "ui/hardware/problem_label.h"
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
QString headerPinText(unsigned line)
{
    const int pin = RaspberryPiHeader::pin(line);
    return pin ? QStringLiteral("header pin %1").arg(pin) : QStringLiteral("not on the header");
}
} // namespace

// The order matters: buildControls() needs m_piHeader, and setLines() lists from m_chip and
// m_holders. Both are read once here, so the holder texts stay as they were when the editor was
// built, while update() asks the chooser for its refusal afresh each time.
GpioLinesEditor::GpioLinesEditor(GpioLinesFactory &factory, const EditorContext &context, QWidget *parent)
    : BackendEditor(parent), m_factory(factory), m_chooser(context.chooser), m_base(context.base),
      m_device(context.device)
{
    setObjectName("GpioLinesEditor");
    // What this address holds on this chip is given back before a new choice is opened; what the
    // other address holds is refused, by the one rule of the port chooser.
    m_holders = GpioLineHolders::of(m_chooser, m_base, m_device);

    m_chip = m_factory.describeChip(m_device);
    m_piHeader = RaspberryPiHeader::isHeaderChip(m_chip.label);
    buildControls();
    GpioLinesSettings start;
    start.chip = m_device;
    // When fromChoice() gives nothing, the default lines and drive of GpioLinesSettings stay, with
    // only the chip filled in.
    if (const std::optional<GpioLinesSettings> saved = GpioLinesSettings::fromChoice(m_device, context.settings))
        start = *saved;
    setLines(start);
}

// Creates the combo boxes empty. Their signals lead to update(), which writes to lblProblem, made
// near the end; so the lists may be filled only after this has returned.
void GpioLinesEditor::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *grid = new QGridLayout;
    for (int i = 0; i < GpioLinesSettings::LineCount; ++i) {
        QComboBox *lines = cboLines[size_t(i)] = new QComboBox(this);
        lines->setObjectName(QStringLiteral("cboLine%1").arg(i));
        // No "&": these texts are not access keys, and an underscore stays an underscore.
        auto *label = new QLabel(QStringLiteral("%1 (DB-25 pin %2):")
                                     .arg(QString::fromStdString(GpioLinesSettings::lineRole(i)))
                                     .arg(PortWiring::Lines[i].db25Pin),
                                 this);
        label->setTextFormat(Qt::PlainText);
        label->setBuddy(lines);
        QLabel *pin = lblHeaderPins[size_t(i)] = new QLabel(this);
        pin->setObjectName(QStringLiteral("lblHeaderPin%1").arg(i));
        pin->setVisible(m_piHeader);
        grid->addWidget(label, i, 0);
        grid->addWidget(lines, i, 1);
        grid->addWidget(pin, i, 2);
        // Runs during loading too, where only the pin text follows and update() returns at once.
        // The index is -1 after a clear(), and then there is no line to look up.
        connect(lines, &QComboBox::currentIndexChanged, this, [this, i, pin] {
            if (m_piHeader && cboLines[size_t(i)]->currentIndex() >= 0)
                pin->setText(headerPinText(cboLines[size_t(i)]->currentData().toUInt()));
            update();
        });
    }
    auto *ground =
        new QLabel(QStringLiteral("Ground (DB-25 pins %1):").arg(QString::fromUtf8(PortWiring::GroundPins)), this);
    lblGroundPins = new QLabel(QStringLiteral("header pin %1 or %2 (any GND pin)")
                                   .arg(RaspberryPiHeader::GroundPins[0])
                                   .arg(RaspberryPiHeader::GroundPins[1]),
                               this);
    lblGroundPins->setObjectName("lblGroundPins");
    ground->setVisible(m_piHeader);
    lblGroundPins->setVisible(m_piHeader);
    grid->addWidget(ground, GpioLinesSettings::LineCount, 0);
    // The ground row comes after the line rows, which take 0 to LineCount - 1; its text spans the
    // line and pin columns.
    grid->addWidget(lblGroundPins, GpioLinesSettings::LineCount, 1, 1, 2);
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
    lblOpenDrainNote = new WrappedLabel(
        QStringLiteral("Open-drain: a one bit pulls the line low, a zero bit releases it to the bus pull-ups. The "
                       "five outputs are one request, so the SPI lines are open-drain too and need their pull-ups "
                       "(the diagram's 4K7 resistors)."),
        drive);
    lblOpenDrainNote->setObjectName("lblOpenDrainNote");
    driveLayout->addWidget(optTransistorStage);
    driveLayout->addWidget(optOpenDrain);
    driveLayout->addWidget(lblOpenDrainNote);
    auto *group = new QButtonGroup(this);
    group->addButton(optTransistorStage);
    group->addButton(optOpenDrain);
    layout->addWidget(drive);

    lblLogicLevel = new WrappedLabel(QStringLiteral("The board drives and reads these lines at its own logic level "
                                                    "(3.3 V on a Raspberry Pi, whose pins do not take 5 V): the "
                                                    "chips' supply V+ must suit it, or put level shifters between the "
                                                    "board and the chips."),
                                     this);
    lblLogicLevel->setObjectName("lblLogicLevel");
    layout->addWidget(lblLogicLevel);

    lblProblem = newProblemLabel(this);
    layout->addWidget(lblProblem);

    // Changes the lines only; the I²C drive stays as the user set it.
    connect(cmdRaspberryPi, &QPushButton::clicked, this, [this] { selectLines(GpioLinesSettings::RaspberryPiLines); });
    // One button of the exclusive pair is enough: either switch toggles it once, so the check runs
    // once per change.
    connect(optTransistorStage, &QRadioButton::toggled, this, &GpioLinesEditor::update);
}

// Sets the drive with the check held back, then lets loadChip() fill the rows and run the one
// check for the whole new state.
void GpioLinesEditor::setLines(const GpioLinesSettings &settings)
{
    m_loading = true;
    (settings.i2c == GpioLinesSettings::I2cDrive::OpenDrain ? optOpenDrain : optTransistorStage)->setChecked(true);
    m_loading = false;
    loadChip(settings.lines);
}

GpioLinesSettings GpioLinesEditor::lines() const
{
    GpioLinesSettings s;
    s.chip = m_device;
    for (size_t i = 0; i < s.lines.size(); ++i)
        if (cboLines[i]->currentIndex() >= 0)
            s.lines[i] = cboLines[i]->currentData().toUInt();
    s.i2c = optOpenDrain->isChecked() ? GpioLinesSettings::I2cDrive::OpenDrain
                                      : GpioLinesSettings::I2cDrive::TransistorStage;
    return s;
}

// Clearing and filling a box changes its current index, so m_loading keeps half-filled rows from
// being checked. selectLines() then restores the offsets and runs the check.
void GpioLinesEditor::loadChip(const std::array<unsigned, GpioLinesSettings::LineCount> &lines)
{
    m_loading = true;
    for (size_t i = 0; i < cboLines.size(); ++i) {
        QComboBox *box = cboLines[i];
        box->clear();
        listGpioLines(box, m_chip.lines, m_holders);
        // A line the chip does not have (or a chip that cannot be read now) stays shown as chosen,
        // for the check to name or for the chip to be tried again.
        if (box->findData(lines[i]) < 0)
            box->addItem(m_chip.error ? QString::number(lines[i])
                                      : QStringLiteral("%1 — not on this chip").arg(lines[i]),
                         lines[i]);
    }
    m_loading = false;
    selectLines(lines);
}

void GpioLinesEditor::selectLines(const std::array<unsigned, GpioLinesSettings::LineCount> &lines)
{
    m_loading = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The Raspberry Pi button can ask for a line this chip's list lacks; it is added so that
        // the row shows it instead of going blank.
        if (cboLines[i]->findData(lines[i]) < 0)
            cboLines[i]->addItem(QString::number(lines[i]), lines[i]);
        cboLines[i]->setCurrentIndex(cboLines[i]->findData(lines[i]));
        // Written directly because setCurrentIndex() emits nothing when the row already stands on
        // that line.
        if (m_piHeader)
            lblHeaderPins[i]->setText(headerPinText(lines[i]));
    }
    m_loading = false;
    update();
}

// Hides QWidget::update(): a call in this class checks the choice and asks for no repaint. It
// works out m_problem, shows it and emits changed(), even when the result is the same as before.
void GpioLinesEditor::update()
{
    // Whoever sets m_loading must clear it and see that update() runs afterwards, or problem()
    // keeps describing the former choice.
    if (m_loading)
        return;
    const GpioLinesSettings chosen = lines();
    const ActionWords words = ActionWords::hardwareDialog();
    m_problem.clear();
    // The other address's lines, then the lines themselves, each in the words of its one check. A
    // chip missing or closed to this user now refuses nothing: the choice is tried again by Try
    // again; the editor only says why it cannot show the lines.
    const PortFault refused = m_chooser.refusal(m_base, {GpioLinesFactory::Id, m_device, chosen.settingsText()});
    if (refused.failed()) {
        m_problem = QString::fromStdString(portFaultText(refused, words));
    } else if (!m_chip.error) {
        const auto info = [this](unsigned offset) {
            return offset < m_chip.lines.size() ? m_chip.lines[offset] : GpioLineInfo{};
        };
        // The lines held here go along because the chip's info may report them as used by this
        // very choice.
        if (const std::optional<PortFault> fault =
                checkGpioLines(m_chip.name, unsigned(m_chip.lines.size()), info, chosen, m_holders.here))
            m_problem = QString::fromStdString(portFaultText(*fault, words));
    }
    // A chip that could not be read is only shown, not put in m_problem, so problem() stays empty
    // and does not hold back OK. If the chooser refuses the choice as well, the refusal is the
    // text shown.
    const QString shown = m_chip.error ? QString::fromStdString(portFaultText(m_chip.problem, words)) : m_problem;
    lblProblem->setText(m_problem.isEmpty() ? shown : m_problem);
    lblProblem->setVisible(!lblProblem->text().isEmpty());
    // Comes last because the dialog answers by calling problem() and settings(). The signal sent
    // from the constructor reaches nobody, as the dialog connects after creating the editor and
    // then runs its own check.
    emit changed();
}
