// The GPIO lines editor over fake chips: named lines and who holds them, the Raspberry Pi header's pins, refusals in the backend's own words, the other address's lines.
#include "core/bus/bus_state.h"
#include "core/ports/gpio_lines/backend.h"
#include "support/fake_gpio_chip.h"
#include "support/gui_helpers.h"
#include "support/test_bus.h"
#include "ui/common/wrapped_label.h"
#include "ui/hardware/gpio_lines_editor.h"
#include "words/port_words.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace
{
GpioLinesFactory &gpioFactory(TestBus &ports)
{
    return static_cast<GpioLinesFactory &>(*ports.chooser().factory(GpioLinesFactory::Id));
}

// The editor the chooser would build for `chip` at `base`, starting from `settings`.
std::unique_ptr<GpioLinesEditor> editorFor(TestBus &ports, int32_t base, const std::string &chip,
                                           const std::string &settings = {})
{
    GpioLinesFactory &factory = gpioFactory(ports);
    return std::make_unique<GpioLinesEditor>(factory, EditorContext{factory, ports.chooser(), base, chip, settings});
}

void chooseLine(GpioLinesEditor &editor, int role, unsigned offset)
{
    QComboBox *lines = editor.cboLines[size_t(role)];
    lines->setCurrentIndex(lines->findData(offset));
}

QString dialogWords(const PortFault &fault)
{
    return QString::fromStdString(portFaultText(fault, ActionWords::hardwareDialog()));
}
} // namespace

class TestGpioLinesEditor : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fakeGpio() = {};
        addFakeGpioChip(0, 8, "gpio-mockup-A");
        FakeGpioChip &header = addFakeGpioChip(1, 54, "pinctrl-bcm2711");
        header.lines[17] = {"GPIO17", true, "spi1 CS1"};
        header.lines[4] = {"", false, ""};
        // Held under the bench's name, but by no address of this run: another run of the program.
        header.lines[5] = {"GPIO5", true, GpioLinesBackend::Consumer};
    }

    // The chip's lines with the kernel's names and who holds each; on a Raspberry Pi's chip, the
    // header pin of every row and a ground pin, on other chips none.
    void listsTheLinesOfItsChip()
    {
        TestBus ports(fakeGpioBackends());
        const auto editor = editorFor(ports, Lpt1Address, "/dev/gpiochip1");
        for (QComboBox *lines : editor->cboLines) {
            QCOMPARE(lines->count(), 54);
            QCOMPARE(lines->itemText(3), QString("3  GPIO3"));
            QCOMPARE(lines->itemText(4), QString("4")); // the kernel names no line 4
            QCOMPARE(lines->itemText(17), QString("17  GPIO17 — in use by \"spi1 CS1\""));
            QCOMPARE(lines->itemText(5), QString("5  GPIO5 — in use by \"kld-testbench\""));
        }
        editor->show();
        QStringList pins;
        for (const QLabel *pin : editor->lblHeaderPins) {
            QVERIFY(pin->isVisible());
            pins << pin->text();
        }
        QCOMPARE(pins, (QStringList{"header pin 11", "header pin 13", "header pin 15", "header pin 16", "header pin 18",
                                    "header pin 22"}));
        QVERIFY(editor->lblGroundPins->isVisible());
        QCOMPARE(editor->lblGroundPins->text(), QString("header pin 14 or 20 (any GND pin)"));
        chooseLine(*editor, 0, 6);
        QCOMPARE(editor->lblHeaderPins[0]->text(), QString("header pin 31"));
        saveScreenshot(editor.get(), "gpio-lines-editor");

        const auto other = editorFor(ports, Lpt1Address, "/dev/gpiochip0");
        other->show();
        QCOMPARE(other->cboLines[0]->count(), 8 + 1); // and line 17, which this chip does not have
        QVERIFY(!other->lblHeaderPins[0]->isVisible() && !other->lblGroundPins->isVisible());
    }

    // What the editor refuses, it refuses in the words of the backend's own check: opening the
    // same choice fails with exactly that text, and what the editor accepts opens.
    void refusesInTheBackendsOwnWords_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("refused");
        QTest::newRow("D0 on a line in use") << 0 << 17 << true;
        QTest::newRow("D0 on a line another run holds") << 0 << 5 << true;
        QTest::newRow("BLINK on D1's line") << 5 << 27 << true;
        QTest::newRow("D0 on a free line") << 0 << 6 << false;
    }
    void refusesInTheBackendsOwnWords()
    {
        QFETCH(int, role);
        QFETCH(int, offset);
        QFETCH(bool, refused);
        TestBus ports(fakeGpioBackends());
        const auto editor = editorFor(ports, Lpt1Address, "/dev/gpiochip1");
        if (role != 0)
            chooseLine(*editor, 0, 6); // GPIO17 is in use: D0 elsewhere
        chooseLine(*editor, role, unsigned(offset));
        const PortProbe opened = gpioFactory(ports).open("/dev/gpiochip1", editor->settings(), Lpt1Address);
        QCOMPARE(opened.backend == nullptr, refused);
        QCOMPARE(editor->problem(), refused ? dialogWords(opened.fault) : QString());
        QCOMPARE(editor->lblProblem->text(), editor->problem());
    }

    // What the editor shows is what it gives, and the I²C drive follows the buttons.
    void givesTheChoiceShown()
    {
        TestBus ports(fakeGpioBackends());
        const auto editor = editorFor(ports, Lpt1Address, "/dev/gpiochip1");
        QSignalSpy changed(editor.get(), &BackendEditor::changed);
        GpioLinesSettings chosen;
        chosen.chip = "/dev/gpiochip1";
        chosen.lines = {5, 6, 13, 19, 26, 21};
        chosen.lines[0] = 7;
        chosen.i2c = GpioLinesSettings::I2cDrive::OpenDrain;
        editor->setLines(chosen);
        QCOMPARE(editor->lines(), chosen);
        QCOMPARE(editor->settings(), chosen.settingsText());
        QVERIFY(editor->optOpenDrain->isChecked());
        QCOMPARE(editor->problem(), QString());
        editor->optTransistorStage->click();
        QCOMPARE(editor->lines().i2c, GpioLinesSettings::I2cDrive::TransistorStage);
        QVERIFY(changed.count() > 0);
        editor->cmdRaspberryPi->click();
        QCOMPARE(editor->lines().lines, GpioLinesSettings::RaspberryPiLines);
        QCOMPARE(editor->optTransistorStage->text(), QString("through the transistor stage, as in the wiring diagram"));
        QCOMPARE(editor->optOpenDrain->text(), QString("open-drain, wired straight to the chip"));
        QVERIFY(editor->lblLogicLevel->text().contains("level shifters"));
    }

    // A chip missing or closed to this user now: the editor says why (for a missing one, that it
    // may be connected and tried again) and keeps the chosen lines, refusing nothing, so the
    // choice can be tried again once the chip is there.
    void chipsThatCannotBeReadNow_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("openErrno");
        QTest::addColumn<QStringList>("reason");
        QTest::newRow("saved chip gone") << "/dev/gpiochip9" << 0
                                         << QStringList{"/dev/gpiochip9: no such GPIO chip", "press Try again"};
        QTest::newRow("no permission") << "/dev/gpiochip1" << EACCES << QStringList{"gpio group"};
    }
    void chipsThatCannotBeReadNow()
    {
        QFETCH(QString, chip);
        QFETCH(int, openErrno);
        QFETCH(QStringList, reason);
        fakeGpio().chips["/dev/gpiochip1"].openErrno = openErrno;
        TestBus ports(fakeGpioBackends());
        const std::string settings = "lines=5,6,13,19,26,21;i2c=transistor";
        const auto editor = editorFor(ports, Lpt1Address, chip.toStdString(), settings);
        QCOMPARE(editor->settings(), settings);
        QCOMPARE(editor->problem(), QString());
        for (const QString &words : reason)
            QVERIFY2(editor->lblProblem->text().contains(words), qPrintable(editor->lblProblem->text()));
    }

    // Lines the other address holds are marked with its name and refused, naming it; this
    // address's own lines are "this choice" and not refused (they are given back first). The port
    // access refuses the same choice, opening nothing and leaving the other address served.
    void linesTheOtherAddressHolds()
    {
        FakeGpioChip &header = fakeGpio().chips["/dev/gpiochip1"];
        TestBus ports(fakeGpioBackends());
        const std::string lpt1Lines = "lines=6,13,19,26,21,20;i2c=transistor";
        ports.chooser().select(Lpt1Address, {GpioLinesFactory::Id, "/dev/gpiochip1", lpt1Lines});
        QVERIFY(header.held);

        const auto own = editorFor(ports, Lpt1Address, "/dev/gpiochip1", lpt1Lines);
        QCOMPARE(own->cboLines[0]->itemText(6), QString("6  GPIO6 — this choice"));
        QCOMPARE(own->problem(), QString());

        const auto lpt2 = editorFor(ports, Lpt2Address, "/dev/gpiochip1");
        QCOMPARE(lpt2->cboLines[0]->itemText(6), QString("6  GPIO6 — used by LPT1"));
        chooseLine(*lpt2, 0, 6);
        QCOMPARE(lpt2->problem(), QString("LPT1 uses line 6 of GPIO gpiochip1 — choose another with this dialog."));
        lpt2->setLines(*GpioLinesSettings::fromChoice("/dev/gpiochip1", lpt1Lines));
        QCOMPARE(lpt2->problem(), QString("LPT1 uses these lines of GPIO gpiochip1: 6, 13, 19, 26, 21, 20 — choose "
                                          "others with this dialog."));

        ports.chooser().select(Lpt2Address, {GpioLinesFactory::Id, "/dev/gpiochip1", lpt1Lines});
        const PortChoice &refused = *ports.chooser().choice(Lpt2Address);
        QCOMPARE(refused.fault.problem, PortProblem::HeldByOtherAddress);
        QCOMPARE(refused.factoryId, std::string(SimulatedPort::Id));
        QCOMPARE(ports.chooser().choice(Lpt1Address)->factoryId, std::string(GpioLinesFactory::Id));
        QVERIFY(header.held);
        QCOMPARE(header.outputs, (std::vector<unsigned>{6, 13, 19, 26, 21}));
    }
};

int runGpioLinesEditorTests(int argc, char **argv)
{
    TestGpioLinesEditor tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_gpio_lines_editor.moc"
