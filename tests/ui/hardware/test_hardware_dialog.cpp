// The hardware chooser over fake backends: what it lists and opens (nothing), choosing and remembering, a choice not connected now, entries that cannot work, the other address's device, the backends' own editors, and its fit on each screen.
#include "app/backend_editors.h"
#include "core/choices/saved_choices.h"
#include "core/ports/backend_list.h"
#include "core/ports/gpio_lines/backend.h"
#include "core/ports/usb_bitbang/backend.h"
#include "support/fake_gpio_chip.h"
#include "support/fake_port_io.h"
#include "support/fake_ppdev.h"
#include "support/fake_systems.h"
#include "support/fake_usb_adapter.h"
#include "support/gui_helpers.h"
#include "support/recording_port.h"
#include "support/test_bus.h"
#include "ui/common/wrapped_label.h"
#include "ui/hardware/gpio_lines_editor.h"
#include "ui/hardware/hardware_dialog.h"
#include "ui/hardware/usb_pin_table.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(PortSelection)
Q_DECLARE_METATYPE(UsbChipFamily)

namespace
{
QStringList rows(const HardwareDialog &dialog)
{
    QStringList out;
    for (int i = 0; i < dialog.lstHardware->count(); ++i)
        out << dialog.lstHardware->item(i)->text();
    return out;
}

bool okEnabled(const HardwareDialog &dialog) { return dialog.buttons->button(QDialogButtonBox::Ok)->isEnabled(); }

// A backend the program does not have, with an editor of its own, as a new backend would bring:
// one board with one setting, a speed; the editor refuses a speed of 0.
class TestBoardFactory final : public PortBackendFactory
{
public:
    static constexpr const char *Id = "test-board";
    std::string id() const override { return Id; }
    std::string name() const override { return "Test board"; }
    bool servesAutomatically() const override { return false; }
    PortProbe probe(int32_t base) override
    {
        return PortProbe::failed(portFault(PortFailure::NoPort, PortProblem::DeviceNotFound, PortRemedy::None, base));
    }
    std::vector<PortCandidate> candidates(int32_t) const override
    {
        return {{"board0", "Test board 0", "a board", {}}};
    }
    PortFault checkChoice(const std::string &device, const std::string &settings, int32_t base) const override
    {
        if (device != "board0")
            return choiceOutOfShape("device", base);
        return settings.rfind("speed=", 0) == 0 ? PortFault{} : choiceOutOfShape("settings", base);
    }
    PortProbe open(const std::string &, const std::string &settings, int32_t base) override
    {
        opened = settings;
        return PortProbe::failed(portFault(PortFailure::NoPort, PortProblem::DeviceNotFound, PortRemedy::None, base));
    }
    std::string opened;
};

class TestBoardEditor final : public BackendEditor
{
public:
    TestBoardEditor(const EditorContext &context, QWidget *parent) : BackendEditor(parent)
    {
        speed = new QComboBox(this);
        speed->addItems({"0", "100", "400"});
        speed->setCurrentText(context.settings.empty() ? "100" : QString::fromStdString(context.settings.substr(6)));
        connect(speed, &QComboBox::currentTextChanged, this, &BackendEditor::changed);
    }
    std::string settings() const override { return "speed=" + speed->currentText().toStdString(); }
    QString problem() const override { return speed->currentText() == "0" ? "A speed of 0 moves nothing." : QString(); }
    QComboBox *speed = nullptr;
};

} // namespace

class TestHardwareDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SavedChoices> m_store; // a file of this test, never the user's settings
    BackendEditors m_editors = standardBackendEditors();

private slots:
    void init()
    {
        resetFakeSystems();
        addFakeGpioChip(0, 8, "gpio-mockup-A");
        FakeGpioChip &header = addFakeGpioChip(1, 54, "pinctrl-bcm2711");
        header.lines[17] = {"GPIO17", true, "spi1 CS1"};
        static int run = 0;
        m_store = std::make_unique<SavedChoices>(m_dir.filePath(QString("choices%1.conf").arg(++run)).toStdString());
    }

    // Each chip is listed with its label, opening nothing; a line in use disables OK; the choice
    // made serves the address at once and comes back at the next start, in the dialog too.
    void choosesAndRemembersGpioLines()
    {
        FakeGpioChip &header = fakeGpio().chips["/dev/gpiochip1"];
        GpioLinesSettings chosen;
        {
            TestBus ports(fakeGpioBackends());
            HardwareDialog dialog(ports.chooser(), Lpt1Address, m_editors, m_store.get());
            QCOMPARE(rows(dialog), (QStringList{"Automatic", "GPIO gpiochip0 — gpio-mockup-A",
                                                "GPIO gpiochip1 — pinctrl-bcm2711", "Simulated"}));
            QCOMPARE(dialog.lstHardware->currentRow(), 0);
            QVERIFY(fakeGpio().chips["/dev/gpiochip1"].outputs.empty());

            dialog.lstHardware->setCurrentRow(2);
            auto *editor = qobject_cast<GpioLinesEditor *>(dialog.editor());
            QVERIFY(editor);
            QCOMPARE(editor->lines().chip, std::string("/dev/gpiochip1"));
            QVERIFY(!header.held); // nothing is opened before OK
            QVERIFY(!okEnabled(dialog)); // GPIO17 is in use, and the editor says by whom
            QVERIFY(editor->lblProblem->text().contains("\"spi1 CS1\""));
            dialog.accept();
            QVERIFY(ports.chooser().selection(Lpt1Address).automatic());
            QVERIFY(!header.held);

            editor->cboLines[0]->setCurrentIndex(editor->cboLines[0]->findData(6));
            QVERIFY(okEnabled(dialog));
            dialog.lstHardware->setCurrentRow(3);
            QVERIFY(okEnabled(dialog)); // "Simulated" has no editor to refuse it
            dialog.lstHardware->setCurrentRow(2);
            editor = qobject_cast<GpioLinesEditor *>(dialog.editor());
            QVERIFY(editor && !okEnabled(dialog)); // a fresh editor: the Raspberry Pi lines again
            editor->cboLines[0]->setCurrentIndex(editor->cboLines[0]->findData(6));
            editor->optOpenDrain->click();
            chosen = editor->lines();
            saveScreenshot(&dialog, "hardware-dialog-gpio");
            dialog.buttons->button(QDialogButtonBox::Ok)->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(ports.chooser().choice(Lpt1Address)->factoryId, std::string(GpioLinesFactory::Id));
            QVERIFY(header.held);
            QCOMPARE(header.outputs, (std::vector<unsigned>{6, 27, 22, 23, 24}));
            QVERIFY(header.openDrain);
            QCOMPARE(m_store->read(Lpt1Address).choice,
                     (PortSelection{GpioLinesFactory::Id, "/dev/gpiochip1", chosen.settingsText()}));
        }
        QVERIFY(!header.held);
        {
            TestBus ports(fakeGpioBackends());
            restoreSavedChoices(ports.chooser(), *m_store);
            QVERIFY(header.held);
            HardwareDialog dialog(ports.chooser(), Lpt1Address, m_editors, m_store.get());
            QCOMPARE(dialog.lstHardware->currentRow(), 2);
            auto *editor = qobject_cast<GpioLinesEditor *>(dialog.editor());
            QVERIFY(editor);
            QCOMPARE(editor->lines(), chosen);
            QCOMPARE(editor->problem(), QString()); // its own lines are not refused
            QVERIFY(okEnabled(dialog));
            dialog.lstHardware->setCurrentRow(0);
            dialog.buttons->button(QDialogButtonBox::Ok)->click();
            QVERIFY(!header.held);
            QVERIFY(m_store->read(Lpt1Address).choice.automatic());
        }
    }

    // A choice whose device is not there now stays listed and selected in the words of a
    // connected one, with its editor and what the choice remembers (an adapter's family, for its
    // pin table); OK keeps it as it was.
    void keepsAChoiceNotConnectedNow_data()
    {
        QTest::addColumn<PortSelection>("gone");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("shown"); // what the editor shows of it
        QTest::newRow("a GPIO chip") << PortSelection{GpioLinesFactory::Id, "/dev/gpiochip9",
                                                      "lines=5,6,13,19,26,21;i2c=transistor"}
                                     << "GPIO gpiochip9 — not connected now"
                                     << "press Try again";
        QTest::newRow("an adapter whose family is remembered")
            << PortSelection{UsbBitBangFactory::Id, "FT1ABC/A", "family=FT232H"}
            << "USB FT232H FT1ABC — not connected now"
            << "ADBUS0";
        QTest::newRow("a channel of a two-channel adapter")
            << PortSelection{UsbBitBangFactory::Id, "H2/B", "family=FT2232H"}
            << "USB FT2232H H2 channel B — not connected now"
            << "BDBUS0";
        QTest::newRow("an adapter saved before its family was")
            << PortSelection{UsbBitBangFactory::Id, "FT9GONE/A", {}} << "USB adapter FT9GONE — not connected now"
            << "nothing is known of this adapter's chip";
    }
    void keepsAChoiceNotConnectedNow()
    {
        QFETCH(PortSelection, gone);
        QFETCH(QString, row);
        QFETCH(QString, shown);
        FakeUsbDevices usb;
        PortBackendFactories backends = fakeGpioBackends();
        backends.push_back(std::move(fakeUsbBackends(usb.root()).front()));
        TestBus ports(std::move(backends));
        ports.chooser().select(Lpt1Address, gone);
        HardwareDialog dialog(ports.chooser(), Lpt1Address, m_editors, m_store.get());
        QCOMPARE(dialog.lstHardware->currentItem()->text(), row);
        QVERIFY(dialog.editor());
        QCOMPARE(dialog.editor()->settings(), gone.settings);
        QString text;
        for (const QLabel *label : dialog.editor()->findChildren<QLabel *>())
            text += label->text() + "\n";
        if (auto *pins = qobject_cast<UsbPinTable *>(dialog.editor()); pins && pins->table)
            text += pins->table->item(0, 0)->text();
        QVERIFY2(text.contains(shown), qPrintable(text));
        QVERIFY(!text.contains("no synchronous bit-bang mode"));
        QVERIFY(okEnabled(dialog));
        dialog.buttons->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(ports.chooser().selection(Lpt1Address), gone);
        QCOMPARE(m_store->read(Lpt1Address).choice, gone);
    }

    // Direct I/O is offered only for the dialog's own address and only where it could serve; an
    // adapter whose chip has no synchronous bit-bang mode is listed, but OK says why not.
    void entriesThatCannotWork()
    {
        addFakeIoPort(0x378); // a port answers at LPT1's address only
        FakeKernelPorts proc;
        QTemporaryDir dev;
        FakeUsbDevices usb({"1-3=6001:0400:B1:Old UART:"});
        TestBus ports(standardPortBackends(fakePortSystems(proc.root(), dev.path().toStdString(), usb.root())));
        {
            HardwareDialog dialog(ports.chooser(), Lpt1Address, m_editors, m_store.get());
            QCOMPARE(rows(dialog).filter("I/O ports"), QStringList{"I/O ports at 0x378"});
            dialog.lstHardware->setCurrentRow(int(rows(dialog).indexOf("USB unsupported chip B1")));
            QVERIFY(!okEnabled(dialog));
            QVERIFY2(dialog.problem().contains("does not support synchronous bit-bang mode"),
                     qPrintable(dialog.problem()));
            auto *pins = qobject_cast<UsbPinTable *>(dialog.editor());
            QVERIFY(pins && !pins->table);
            dialog.accept(); // refused: nothing opened, nothing saved
            QCOMPARE(fakeUsb().opened, 0);
            QVERIFY(m_store->read(Lpt1Address).choice.automatic());
        }
        {
            HardwareDialog dialog(ports.chooser(), Lpt2Address, m_editors, m_store.get());
            QVERIFY(rows(dialog).filter("I/O ports").isEmpty()); // nothing answers at 0x278
        }
        QVERIFY(fakePortIo().granted.empty()); // listing held nothing
    }

    // An adapter the other address uses is refused before OK, naming that address; nothing is
    // opened or saved for this one.
    void anAdapterTheOtherAddressUses()
    {
        FakeUsbDevices usb({"1-2=6014:0900:FT1ABC:Single RS232-HS:"});
        TestBus ports(fakeUsbBackends(usb.root()));
        ports.chooser().select(Lpt1Address, {UsbBitBangFactory::Id, "FT1ABC/A", "family=FT232H"});
        QCOMPARE(fakeUsb().opened, 1);
        HardwareDialog dialog(ports.chooser(), Lpt2Address, m_editors, m_store.get());
        dialog.lstHardware->setCurrentRow(int(rows(dialog).indexOf("USB FT232H FT1ABC")));
        QVERIFY(!okEnabled(dialog));
        QCOMPARE(dialog.problem(),
                 QString("USB FT232H FT1ABC: LPT1 uses it — choose other hardware for LPT2 with this dialog."));
        dialog.accept();
        QVERIFY(ports.chooser().selection(Lpt2Address).automatic());
        QVERIFY(m_store->read(Lpt2Address).choice.automatic());
        QCOMPARE(fakeUsb().opened, 1);
        QCOMPARE(ports.chooser().choice(Lpt1Address)->factoryId, std::string(UsbBitBangFactory::Id));
    }

    // Each family's pin table says what its pins drive against the chips' supply.
    void logicLevelsOfEachFamily_data()
    {
        QTest::addColumn<UsbChipFamily>("family");
        QTest::addColumn<QStringList>("words");
        const QStringList fixed{"drives its pins at 3.3 V", "its inputs take 5 V", "V+ above 3.6 V"};
        const QStringList vccio{"at the voltage of its VCCIO pin", "Run the chips' supply V+"};
        QTest::newRow("FT232H") << UsbChipFamily::Ft232H << fixed + QStringList{"the FT232H"};
        QTest::newRow("FT2232H") << UsbChipFamily::Ft2232H << fixed + QStringList{"the FT2232H"};
        QTest::newRow("FT4232H") << UsbChipFamily::Ft4232H << fixed + QStringList{"the FT4232H"};
        QTest::newRow("FT232R/FT245R") << UsbChipFamily::Ft232R << vccio + QStringList{"the FT232R/FT245R"};
        QTest::newRow("FT2232D") << UsbChipFamily::Ft2232D << vccio + QStringList{"the FT2232D"};
    }
    void logicLevelsOfEachFamily()
    {
        QFETCH(UsbChipFamily, family);
        QFETCH(QStringList, words);
        UsbPinTable pins(family, 0);
        QVERIFY(pins.lblLogicLevel);
        for (const QString &w : words)
            QVERIFY2(pins.lblLogicLevel->text().contains(w), qPrintable(pins.lblLogicLevel->text()));
    }

    // The dialog shows what the factories and the editors give it: a backend it has never heard
    // of is described by its own name, brings its own editor, is refused by that editor, and its
    // settings are what the choice opens and saves.
    void showsWhatTheBackendsBring()
    {
        RecordingPorts recorded;
        PortBackendFactories backends;
        backends.push_back(recordingBackend(recorded));
        backends.push_back(std::make_unique<TestBoardFactory>());
        TestBus ports(std::move(backends));
        BackendEditors editors;
        editors.add<TestBoardFactory>([](TestBoardFactory &, const EditorContext &context, QWidget *parent) {
            return new TestBoardEditor(context, parent);
        });
        HardwareDialog dialog(ports.chooser(), Lpt1Address, editors, m_store.get());
        QCOMPARE(rows(dialog), (QStringList{"Automatic", "Recording port", "Test board 0", "Simulated"}));
        QCOMPARE(dialog.lblNote->text(), QString("The first port found at this address by Recording test port, in "
                                                 "this order; else the simulated port. Never taken automatically: "
                                                 "Test board."));
        dialog.lstHardware->setCurrentRow(2);
        auto *editor = dynamic_cast<TestBoardEditor *>(dialog.editor());
        QVERIFY(editor);
        QVERIFY(okEnabled(dialog));
        editor->speed->setCurrentText("0");
        QVERIFY(!okEnabled(dialog));
        editor->speed->setCurrentText("400");
        dialog.buttons->button(QDialogButtonBox::Ok)->click();
        const auto *board = static_cast<TestBoardFactory *>(ports.chooser().factory(TestBoardFactory::Id));
        QCOMPARE(board->opened, std::string("speed=400"));
        QCOMPARE(m_store->read(Lpt1Address).choice, (PortSelection{TestBoardFactory::Id, "board0", "speed=400"}));
        HardwareDialog again(ports.chooser(), Lpt1Address, editors, m_store.get());
        QCOMPARE(dynamic_cast<TestBoardEditor *>(again.editor())->speed->currentText(), QString("400"));
    }

    // On each screen (1280×1024, 1366×768, 1024×768), with a saved GPIO choice whose chip is
    // missing, the dialog lies on the screen and nothing in it is cut: every text has the height
    // its lines need ("SPI_CLK" keeps its underscore, the open-drain note its first and last
    // line), and a path is never broken after its "/".
    void fitsEachScreen_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<bool>("chosenWhileOpen"); // else the dialog opens on the choice
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (int i = 0; i < screens.size(); ++i) {
            QTest::addRow("%s, a missing chip chosen earlier", qPrintable(screens[i]->name())) << i << false;
            QTest::addRow("%s, a chip chosen in the dialog", qPrintable(screens[i]->name())) << i << true;
        }
    }
    void fitsEachScreen()
    {
        QFETCH(int, screen);
        QFETCH(bool, chosenWhileOpen);
        QScreen *on = QGuiApplication::screens().at(screen);
        TestBus ports(fakeGpioBackends());
        if (!chosenWhileOpen)
            ports.chooser().select(Lpt1Address,
                                   {GpioLinesFactory::Id, "/dev/gpiochip9", "lines=5,6,13,19,26,21;i2c=open-drain"});
        HardwareDialog dialog(ports.chooser(), Lpt1Address, m_editors, m_store.get());
        dialog.setScreen(on);
        dialog.move(on->availableGeometry().topLeft());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (chosenWhileOpen)
            dialog.lstHardware->setCurrentRow(2); // "GPIO gpiochip1 — pinctrl-bcm2711"
        QCoreApplication::processEvents();
        QVERIFY2(on->availableGeometry().contains(dialog.frameGeometry()),
                 qPrintable(QString("%1x%2").arg(dialog.width()).arg(dialog.height())));
        auto *editor = qobject_cast<GpioLinesEditor *>(dialog.editor());
        QVERIFY(editor);
        // Seen in full by scrolling where the screen is low, never squeezed.
        auto *details = dialog.findChild<QScrollArea *>("detailsArea");
        QVERIFY(details && details->widget()->height() >= details->widget()->minimumSizeHint().height());
        // The list shows its rows, not squeezed by the details.
        QVERIFY(dialog.lstHardware->viewport()->height()
                >= dialog.lstHardware->count() * dialog.lstHardware->sizeHintForRow(0));
        // They scroll only where the dialog already takes all the height it may (nine tenths of the
        // screen): on a roomy screen everything is in sight at once.
        if (details->verticalScrollBar()->maximum() > 0)
            QCOMPARE(dialog.height(), on->availableGeometry().height() * 9 / 10);
        const QStringList cut = clippedTexts(&dialog);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
        QStringList roles;
        for (const QLabel *label : editor->findChildren<QLabel *>())
            if (label->buddy() == editor->cboLines[0])
                roles << label->text();
        QCOMPARE(roles, QStringList{"D0 SPI_CLK (DB-25 pin 2):"});
        if (!chosenWhileOpen)
            QVERIFY(editor->lblProblem->text().contains("press Try again"));
        for (const WrappedLabel *label : dialog.findChildren<WrappedLabel *>())
            for (const QString &line : label->shownLines())
                QVERIFY2(!line.endsWith('/'), qPrintable(label->shownLines().join(" | ")));
        saveScreenshot(&dialog, QStringLiteral("hardware-dialog-%1-%2")
                                    .arg(chosenWhileOpen ? "gpio-chosen" : "gpio-chip-missing", on->name()));
    }
};

int runHardwareDialogTests(int argc, char **argv)
{
    TestHardwareDialog tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_hardware_dialog.moc"
