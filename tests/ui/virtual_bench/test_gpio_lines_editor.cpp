// The GPIO lines editor over fake chips, alone and in the hardware dialog: named lines, lines in use marked and refused, the choice made and remembered.
#include "core/bus/bus_state.h"
#include "core/ports/gpio_lines_backend.h"
#include "support/fake_gpio_chip.h"
#include "support/gui_helpers.h"
#include "support/test_bus.h"
#include "ui/virtual_bench/gpio_lines_editor.h"
#include "ui/virtual_bench/hardware_dialog.h"
#include "ui/virtual_bench/port_selection_store.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestGpioLinesEditor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;

private slots:
    void initTestCase()
    {
        // The choices the dialog saves go to a folder of this run, never the user's settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    }

    void init()
    {
        fakeGpio() = {};
        addFakeGpioChip(0, 8, "gpio-mockup-A");
        FakeGpioChip &header = addFakeGpioChip(1, 54, "pinctrl-bcm2711");
        header.lines[17] = {"GPIO17", true, "spi1 CS1"};
        header.lines[4] = {"", false, ""};
        header.lines[5] = {"GPIO5", true, GpioLinesBackend::Consumer};
    }

    void listsTheChipsAndTheirLines()
    {
        GpioLinesFactory factory(fakeGpioSystem());
        GpioLinesEditor editor(factory);
        QCOMPARE(editor.cboChip->count(), 2);
        QCOMPARE(editor.cboChip->itemText(0), QString("gpiochip0 — gpio-mockup-A, 8 lines"));
        QCOMPARE(editor.cboChip->itemText(1), QString("gpiochip1 — pinctrl-bcm2711, 54 lines"));
        QCOMPARE(editor.cboChip->currentIndex(), 1); // the header's chip first
        saveScreenshot(&editor, "gpio-lines-editor");

        for (QComboBox *lines : editor.cboLines) {
            QCOMPARE(lines->count(), 54);
            QCOMPARE(lines->itemText(3), QString("3  GPIO3"));
            QCOMPARE(lines->itemText(4), QString("4")); // the kernel names no line 4
            QCOMPARE(lines->itemText(17), QString("17  GPIO17 — in use by \"spi1 CS1\""));
            QCOMPARE(lines->itemText(5), QString("5  GPIO5 — used by this bench"));
        }
        editor.cboChip->setCurrentIndex(0);
        QCOMPARE(editor.cboLines[0]->count(), 8);
        QCOMPARE(editor.settings().chip, std::string("/dev/gpiochip0"));
    }

    // The Raspberry Pi lines include GPIO17, held here by a driver: refused with its name until
    // another line is chosen; lines this bench holds are not refused (it gives them back first).
    void refusesLinesInUse_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("problem"); // empty: acceptable
        QTest::newRow("D0 on a line in use") << 0 << 17
                                             << "Line 17 (GPIO17) is in use by \"spi1 CS1\" — choose "
                                                "another line for D0 SPI_CLK.";
        QTest::newRow("D0 on a free line") << 0 << 6 << "";
        QTest::newRow("D0 on a line this bench holds") << 0 << 5 << "";
    }
    void refusesLinesInUse()
    {
        QFETCH(int, role);
        QFETCH(int, offset);
        QFETCH(QString, problem);
        GpioLinesFactory factory(fakeGpioSystem());
        GpioLinesEditor editor(factory);
        QVERIFY(!editor.acceptable());
        QVERIFY(editor.problem().contains("spi1 CS1"));
        QComboBox *lines = editor.cboLines[size_t(role)];
        lines->setCurrentIndex(lines->findData(offset));
        QCOMPARE(editor.problem(), problem);
        QCOMPARE(editor.acceptable(), problem.isEmpty());
        QCOMPARE(editor.lblProblem->text(), problem);
    }

    void refusesALineChosenTwice()
    {
        GpioLinesFactory factory(fakeGpioSystem());
        GpioLinesEditor editor(factory);
        editor.cboLines[0]->setCurrentIndex(editor.cboLines[0]->findData(6));
        QVERIFY(editor.acceptable());
        editor.cboLines[5]->setCurrentIndex(editor.cboLines[5]->findData(27));
        QCOMPARE(editor.problem(), QString("Line 27 is chosen for both D1 SPI_CS and BLINK — each signal needs a "
                                           "line of its own."));
        editor.cmdRaspberryPi->click();
        QCOMPARE(editor.settings().lines, GpioLinesSettings::RaspberryPiLines);
    }

    // What the editor shows is what it gives, and the I²C drive follows the buttons.
    void givesTheChoiceShown()
    {
        GpioLinesFactory factory(fakeGpioSystem());
        GpioLinesEditor editor(factory);
        QSignalSpy changed(&editor, &GpioLinesEditor::settingsChanged);
        GpioLinesSettings chosen;
        chosen.chip = "/dev/gpiochip1";
        chosen.lines = {5, 6, 13, 19, 26, 21};
        chosen.i2c = GpioLinesSettings::I2cDrive::OpenDrain;
        editor.setSettings(chosen);
        QCOMPARE(editor.settings(), chosen);
        QVERIFY(editor.optOpenDrain->isChecked());
        QVERIFY(editor.acceptable());
        editor.optTransistorStage->click();
        QCOMPARE(editor.settings().i2c, GpioLinesSettings::I2cDrive::TransistorStage);
        QVERIFY(changed.count() > 0);
        QCOMPARE(editor.optTransistorStage->text(), QString("through the transistor stage, as in the wiring diagram"));
        QCOMPARE(editor.optOpenDrain->text(), QString("open-drain, wired straight to the chip"));
        QVERIFY(editor.lblLogicLevel->text().contains("level shifters"));
    }

    // A chip missing or closed to this user now: the editor says why and keeps the chosen lines,
    // refusing nothing, so the choice can be tried again once the chip is there.
    void chipsThatCannotBeReadNow_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("openErrno");
        QTest::addColumn<QString>("reason");
        QTest::newRow("saved chip gone") << "/dev/gpiochip9" << 0 << "/dev/gpiochip9: no such GPIO chip";
        QTest::newRow("no permission") << "/dev/gpiochip1" << EACCES << "gpio group";
    }
    void chipsThatCannotBeReadNow()
    {
        QFETCH(QString, chip);
        QFETCH(int, openErrno);
        QFETCH(QString, reason);
        GpioLinesFactory factory(fakeGpioSystem());
        GpioLinesEditor editor(factory);
        fakeGpio().chips["/dev/gpiochip1"].openErrno = openErrno;
        GpioLinesSettings saved;
        saved.chip = chip.toStdString();
        saved.lines = {5, 6, 13, 19, 26, 21};
        editor.setSettings(saved);
        QCOMPARE(editor.settings(), saved);
        QVERIFY(editor.acceptable());
        QVERIFY2(editor.lblProblem->text().contains(reason), qPrintable(editor.lblProblem->text()));
    }

    // In the hardware dialog: each chip is listed, opening nothing; a line in use disables OK; the
    // choice made serves the address at once and comes back at the next start, in the dialog too.
    void hardwareDialogChoosesAndRemembers()
    {
        FakeGpioChip &header = fakeGpio().chips["/dev/gpiochip1"];
        GpioLinesSettings chosen;
        {
            TestBus ports(fakeGpioBackends());
            HardwareDialog dialog(ports.access(), Lpt1Address);
            QStringList rows;
            for (int i = 0; i < dialog.lstHardware->count(); ++i)
                rows << dialog.lstHardware->item(i)->text();
            QCOMPARE(rows, (QStringList{"Automatic", "GPIO gpiochip0", "GPIO gpiochip1", "Simulated"}));
            QCOMPARE(dialog.lstHardware->currentRow(), 0);

            dialog.lstHardware->setCurrentRow(2);
            auto *editor = qobject_cast<GpioLinesEditor *>(dialog.editor());
            QVERIFY(editor);
            QCOMPARE(editor->settings().chip, std::string("/dev/gpiochip1"));
            QVERIFY(!header.held); // nothing is opened before OK
            QPushButton *ok = dialog.buttons->button(QDialogButtonBox::Ok);
            QVERIFY(!ok->isEnabled()); // GPIO17 is in use, and the editor says by whom
            QVERIFY(editor->lblProblem->text().contains("\"spi1 CS1\""));
            dialog.accept();
            QVERIFY(ports.access().selection(Lpt1Address).automatic());
            QVERIFY(!header.held);

            editor->cboLines[0]->setCurrentIndex(editor->cboLines[0]->findData(6));
            QVERIFY(ok->isEnabled());
            dialog.lstHardware->setCurrentRow(3);
            QVERIFY(ok->isEnabled()); // "Simulated" has no editor to refuse it
            dialog.lstHardware->setCurrentRow(2);
            editor = qobject_cast<GpioLinesEditor *>(dialog.editor());
            QVERIFY(editor && !ok->isEnabled()); // a fresh editor: the Raspberry Pi lines again
            editor->cboLines[0]->setCurrentIndex(editor->cboLines[0]->findData(6));
            editor->optOpenDrain->click();
            chosen = editor->settings();
            saveScreenshot(&dialog, "hardware-dialog-gpio");
            dialog.buttons->button(QDialogButtonBox::Ok)->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(ports.access().choice(Lpt1Address)->factoryId, std::string(GpioLinesFactory::Id));
            QVERIFY(header.held);
            QCOMPARE(header.outputs, (std::vector<unsigned>{6, 27, 22, 23, 24}));
            QVERIFY(header.openDrain);
            QCOMPARE(savedPortSelection(Lpt1Address), (PortSelection{GpioLinesFactory::Id, chosen.toString()}));
        }
        QVERIFY(!header.held);
        {
            TestBus ports(fakeGpioBackends());
            restorePortSelections(ports.access());
            QVERIFY(header.held);
            HardwareDialog dialog(ports.access(), Lpt1Address);
            QCOMPARE(dialog.lstHardware->currentRow(), 2);
            auto *editor = qobject_cast<GpioLinesEditor *>(dialog.editor());
            QVERIFY(editor);
            QCOMPARE(editor->settings(), chosen);
            QVERIFY(editor->acceptable()); // its own lines are not refused
            dialog.lstHardware->setCurrentRow(0);
            dialog.buttons->button(QDialogButtonBox::Ok)->click();
            QVERIFY(!header.held);
            QVERIFY(savedPortSelection(Lpt1Address).automatic());
        }
    }

    // A GPIO choice whose chip is not there now stays listed and selected, and OK keeps it.
    void hardwareDialogKeepsAChipNotFoundNow()
    {
        TestBus ports(fakeGpioBackends());
        const PortSelection gone{GpioLinesFactory::Id, "chip=/dev/gpiochip9;lines=5,6,13,19,26,21;i2c=transistor"};
        ports.access().select(Lpt1Address, gone);
        HardwareDialog dialog(ports.access(), Lpt1Address);
        QCOMPARE(dialog.lstHardware->currentItem()->text(),
                 QString("GPIO lines (single-board computer) /dev/gpiochip9 (not found now)"));
        auto *editor = qobject_cast<GpioLinesEditor *>(dialog.editor());
        QVERIFY(editor);
        QCOMPARE(editor->settings().toString(), gone.candidateId);
        QVERIFY(dialog.buttons->button(QDialogButtonBox::Ok)->isEnabled());
        dialog.buttons->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(ports.access().selection(Lpt1Address), gone);
    }
};

int runGpioLinesEditorTests(int argc, char **argv)
{
    TestGpioLinesEditor tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_gpio_lines_editor.moc"
