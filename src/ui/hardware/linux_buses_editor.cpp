// The Linux buses editor: the SPI device and its clock, the I²C bus, the BLINK line, the wiring, and what refuses a choice.
#include "ui/hardware/linux_buses_editor.h"

#include "core/ports/gpio/raspberry_pi.h"
#include "core/ports/port_chooser.h"
#include "ui/common/wrapped_label.h"
#include "ui/hardware/problem_label.h"
#include "words/port_words.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace
{
// Lists "none" and `devices` ("/dev/i2c-1 — bcm2835 (i2c@7e804000)") in `box`, each with its path
// as the item's data, a PC's own SMBus marked, and selects `chosen`; one not listed now is added as
// not found.
void listDevices(QComboBox *box, const std::vector<LinuxBusDevice> &devices, const std::string &chosen,
                 const QString &none)
{
    // Clearing and refilling the box moves its current index, and each move emits
    // currentIndexChanged. setBuses() holds m_loading across this call, so update() returns at
    // once instead of judging a half-filled form.
    box->clear();
    box->addItem(none, QString());
    for (const LinuxBusDevice &d : devices)
        box->addItem(QString::fromStdString(linuxBusDeviceText(d) + (d.pcSmbus ? " — " + pcSmbusMark() : "")),
                     QString::fromStdString(d.path));
    // An empty `chosen` equals the data of the "none" item, so that item is found and nothing is
    // added for it.
    const QString path = QString::fromStdString(chosen);
    if (box->findData(path) < 0)
        box->addItem(path + QStringLiteral(" — not found now"), path);
    // The search is repeated because the path may only just have been appended. By now some item
    // carries it, so the index is never -1.
    box->setCurrentIndex(box->findData(path));
}
} // namespace

LinuxBusesEditor::LinuxBusesEditor(LinuxBusFactory &factory, const EditorContext &context, QWidget *parent)
    : BackendEditor(parent), m_factory(factory), m_gpio(factory.gpio()), m_chooser(context.chooser),
      m_base(context.base)
{
    setObjectName("LinuxBusesEditor");
    buildControls();
    // The controls must exist before this call, which writes to them. Settings that settingsOf()
    // cannot give fall back to the factory's defaults. The call ends in update(), so problem() is
    // already valid when the constructor returns, but that first changed() comes before the
    // creator can connect to it.
    setBuses(m_factory.settingsOf(context.settings).value_or(m_factory.defaultSettings()));
}

// Creates the controls first and connects their signals last. Setting the clock's range already
// moves the spin box off its initial 0, and no handler may run while later controls are still
// null.
void LinuxBusesEditor::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QGridLayout;
    const auto row = [&](int at, const QString &text, QWidget *field) {
        auto *label = new QLabel(text, this);
        // The buddy makes the "&" letter in the label's text move the focus to the field.
        label->setBuddy(field);
        grid->addWidget(label, at, 0);
        grid->addWidget(field, at, 1);
    };
    cboSpi = new QComboBox(this);
    cboSpi->setObjectName("cboSpi");
    row(0, QStringLiteral("KLD7140 on &SPI device:"), cboSpi);
    spnClock = new QSpinBox(this);
    spnClock->setObjectName("spnClock");
    // The box counts in kHz while LinuxBusSettings holds Hz, so both limits are divided by 1000
    // here and buses() multiplies the value back.
    spnClock->setRange(int(LinuxBusSettings::MinClockHz / 1000), int(LinuxBusSettings::MaxClockHz / 1000));
    spnClock->setSuffix(QStringLiteral(" kHz"));
    spnClock->setToolTip(QStringLiteral("The SPI clock, 10 kHz to 10 MHz; 500 kHz is about what a parallel port "
                                        "gave. The controller runs at the nearest clock it can make at or below it."));
    row(1, QStringLiteral("SPI cloc&k:"), spnClock);
    lblClockNote = new WrappedLabel(
        QStringLiteral("The controller runs at the nearest clock it can make at or below this one."), this);
    lblClockNote->setObjectName("lblClockNote");
    grid->addWidget(lblClockNote, 2, 1, 1, 2);
    cboI2c = new QComboBox(this);
    cboI2c->setObjectName("cboI2c");
    row(3, QStringLiteral("KLD7141 on I²C &bus:"), cboI2c);
    cboBlinkChip = new QComboBox(this);
    cboBlinkChip->setObjectName("cboBlinkChip");
    row(4, QStringLiteral("BLINK from GPIO c&hip:"), cboBlinkChip);
    cboBlinkLine = new QComboBox(this);
    cboBlinkLine->setObjectName("cboBlinkLine");
    lblBlinkPin = new QLabel(this);
    lblBlinkPin->setObjectName("lblBlinkPin");
    row(5, QStringLiteral("BLINK &line:"), cboBlinkLine);
    // Column 2 is for this label beside the line box. Column 1 takes the spare width, so the
    // fields grow and the pin text keeps its own size.
    grid->addWidget(lblBlinkPin, 5, 2);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    lblWiring = new WrappedLabel(
        QStringLiteral("On a Raspberry Pi: SPI0 SCLK on header pin 23, MOSI to DIN on pin 19, CE0 to CS on pin 24 "
                       "(/dev/spidev0.0); I2C1 SDA on pin 3, SCL on pin 5 (/dev/i2c-1); ground on pin 6. The "
                       "transistor stage of the parallel-port wiring is not used: the controllers drive the lines "
                       "at the board's logic level (3.3 V on a Pi, whose pins do not take 5 V), so run the chips "
                       "and every pull-up at that level (the Pi has its own on SDA and SCL), or put level shifters "
                       "between the board and the chips."),
        this);
    lblWiring->setObjectName("lblWiring");
    layout->addWidget(lblWiring);

    // Not a refusal: a PC's own SMBus can be chosen, but the user reads first what answers there.
    lblCaution = newProblemLabel(this);
    lblCaution->setObjectName("lblCaution");
    layout->addWidget(lblCaution);

    lblProblem = newProblemLabel(this);
    layout->addWidget(lblProblem);

    // This names the editor's own update(), which hides QWidget's repaint slots of the same name.
    // The chip box is left out because a new chip also needs its lines listed, and loadBlinkChip()
    // ends in update() itself.
    for (QComboBox *box : {cboSpi, cboI2c, cboBlinkLine})
        connect(box, &QComboBox::currentIndexChanged, this, &LinuxBusesEditor::update);
    connect(spnClock, &QSpinBox::valueChanged, this, &LinuxBusesEditor::update);
    connect(cboBlinkChip, &QComboBox::currentIndexChanged, this, [this] {
        // loadBlinkChip() does not test m_loading and clears it at its end. Without this guard,
        // filling the chip box in setBuses() would list lines early and switch the loading state
        // off halfway through. A chip picked by the user passes no line, so the number chosen on
        // the previous chip is not carried over.
        if (!m_loading)
            loadBlinkChip(std::nullopt);
    });
}

// Fills the device, clock and chip controls silently under m_loading, then hands the saved line to
// loadBlinkChip(), whose closing update() judges the whole choice once.
void LinuxBusesEditor::setBuses(const LinuxBusSettings &settings)
{
    m_loading = true;
    listDevices(cboSpi, m_factory.spiDevices(), settings.spi,
                QStringLiteral("none — KLD7140 writes reach the virtual chips only"));
    listDevices(cboI2c, m_factory.i2cBuses(), settings.i2c,
                QStringLiteral("none — KLD7141 writes reach the virtual chips only"));
    // Rounds to the nearest kHz: 62500 Hz gives 63000 / 1000 = 63. buses() then returns 63000, so
    // a clock that is not a whole number of kHz comes back rounded. The spin box also clamps the
    // value to its range.
    spnClock->setValue(int((settings.clockHz + 500) / 1000));
    cboBlinkChip->clear();
    cboBlinkChip->addItem(QStringLiteral("none — the panel shows the virtual chips' BLINK"), QString());
    for (const PortCandidate &chip : gpioChipCandidates(m_gpio))
        cboBlinkChip->addItem(QString::fromStdString(chip.label), QString::fromStdString(chip.device));
    const QString chip = QString::fromStdString(settings.blinkChip);
    // The same rule as in listDevices(): a saved chip that is absent now gets an item of its own,
    // so that opening and accepting the dialog does not silently turn it into "none".
    if (cboBlinkChip->findData(chip) < 0)
        cboBlinkChip->addItem(chip + QStringLiteral(" — not found now"), chip);
    cboBlinkChip->setCurrentIndex(cboBlinkChip->findData(chip));
    m_loading = false;
    loadBlinkChip(settings.blinkLine);
}

// Reads the choice back from the items' data, not their texts, so labels and "not found now" marks
// never reach the settings.
LinuxBusSettings LinuxBusesEditor::buses() const
{
    LinuxBusSettings s;
    s.spi = cboSpi->currentData().toString().toStdString();
    s.clockHz = uint32_t(spnClock->value()) * 1000;
    s.i2c = cboI2c->currentData().toString().toStdString();
    s.blinkChip = cboBlinkChip->currentData().toString().toStdString();
    // Without a chip, or with no current line item, blinkLine keeps the default of
    // LinuxBusSettings.
    if (!s.blinkChip.empty() && cboBlinkLine->currentIndex() >= 0)
        s.blinkLine = cboBlinkLine->currentData().toUInt();
    return s;
}

void LinuxBusesEditor::loadBlinkChip(std::optional<unsigned> chosen)
{
    m_loading = true;
    cboBlinkLine->clear();
    const std::string chip = cboBlinkChip->currentData().toString().toStdString();
    m_blinkChip = chip.empty() ? GpioChipDescription{} : describeGpioChip(m_gpio, chip);
    const unsigned piLine = RaspberryPiHeader::BlinkLine;
    const unsigned line = chosen ? *chosen : piLine < m_blinkChip.lines.size() || m_blinkChip.error ? piLine : 0;
    // The holders are looked up when a chip is loaded and kept, so the list and the check in
    // update() work from the same answer.
    m_holders = chip.empty() ? GpioLineHolders{} : GpioLineHolders::of(m_chooser, m_base, chip);
    listGpioLines(cboBlinkLine, m_blinkChip.lines, m_holders);
    // A line the chip does not have (or a chip that cannot be read now) stays shown as chosen, for
    // the check to name or for the chip to be tried again.
    if (!chip.empty() && cboBlinkLine->findData(line) < 0)
        cboBlinkLine->addItem(
            m_blinkChip.error ? QString::number(line) : QStringLiteral("%1 — not on this chip").arg(line), line);
    cboBlinkLine->setCurrentIndex(cboBlinkLine->findData(line));
    cboBlinkLine->setEnabled(!chip.empty());
    // Must be cleared before update(), which would otherwise return without doing anything.
    m_loading = false;
    update();
}

// Derives everything that depends on the controls afresh: enabled states, caution, header pin and
// problem. One reason is shown at a time, in this order: the chooser's refusal, the BLINK line's
// check, then a chip that cannot be read.
void LinuxBusesEditor::update()
{
    if (m_loading)
        return;
    const LinuxBusSettings chosen = buses();
    spnClock->setEnabled(!chosen.spi.empty());
    lblClockNote->setEnabled(!chosen.spi.empty());
    // Stays without a problem when no bus is chosen or the chosen one is no longer among the buses
    // listed now, and the label is then hidden.
    PortFault caution;
    for (const LinuxBusDevice &bus : m_factory.i2cBuses())
        if (bus.path == chosen.i2c)
            caution = pcSmbusCaution(bus);
    lblCaution->setText(caution.problem == PortProblem::None
                            ? QString()
                            : QString::fromStdString(portFaultText(caution, ActionWords::hardwareDialog())));
    lblCaution->setVisible(!lblCaution->text().isEmpty());
    const bool piHeader = chosen.hasBlinkLine() && RaspberryPiHeader::isHeaderChip(m_blinkChip.label);
    // 0 stands for "no header pin to show", both for a chip that is not the Pi's header chip and
    // for a line that pin() answers with 0.
    const int pin = piHeader ? RaspberryPiHeader::pin(chosen.blinkLine) : 0;
    lblBlinkPin->setText(pin ? QStringLiteral("header pin %1").arg(pin) : QString());
    lblBlinkPin->setVisible(pin != 0);

    const ActionWords words = ActionWords::hardwareDialog();
    m_problem.clear();
    // The other address's buses and lines, then the BLINK line itself, each in the words of its
    // one check. A BLINK chip missing or closed to this user now refuses nothing: the editor says
    // why it cannot show its lines, and the choice is tried when it is applied.
    const PortFault refused =
        m_chooser.refusal(m_base, {LinuxBusFactory::Id, LinuxBusFactory::Device, chosen.toString()});
    if (refused.failed()) {
        m_problem = QString::fromStdString(portFaultText(refused, words));
    } else if (chosen.hasBlinkLine() && !m_blinkChip.error) {
        const auto info = [this](unsigned offset) {
            // An offset past the end yields an empty description instead of reading beyond the
            // vector. The check gets the line count separately, so it can still tell that such a
            // line does not exist.
            return offset < m_blinkChip.lines.size() ? m_blinkChip.lines[offset] : GpioLineInfo{};
        };
        if (const std::optional<PortFault> fault =
                checkGpioInput(m_blinkChip.name, unsigned(m_blinkChip.lines.size()), info, chosen.blinkLine,
                               m_holders.heldHere(chosen.blinkLine)))
            m_problem = QString::fromStdString(portFaultText(*fault, words));
    }
    // The text shown can differ from m_problem. For an unreadable chip the reason appears in the
    // label while problem() stays empty, so the choice is not refused.
    const QString shown = m_problem.isEmpty() && chosen.hasBlinkLine() && m_blinkChip.error
                              ? QString::fromStdString(portFaultText(m_blinkChip.problem, words))
                              : m_problem;
    lblProblem->setText(shown);
    lblProblem->setVisible(!shown.isEmpty());
    // Comes last because listeners may call problem() and settings(), which must already reflect
    // the new choice.
    emit changed();
}
