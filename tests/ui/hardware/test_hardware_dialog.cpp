// The hardware chooser over fake backends: what it lists and opens (nothing), choosing and remembering, a choice not connected now, entries that cannot work, the other address's device, the backends' own editors, and its fit on each screen.
#include "app/backend_editors.h"
#include "core/choices/saved_choices.h"
#include "core/ports/backend_list.h"
#include "core/ports/gpio_lines/backend.h"
#include "core/ports/linux_buses/backend.h"
#include "core/ports/usb_bitbang/backend.h"
#include "support/fake_gpio_chip.h"
#include "support/fake_linux_buses.h"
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
#include "ui/hardware/linux_buses_editor.h"
#include "ui/hardware/usb_pin_table.h"

#include <QAbstractSpinBox>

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

// The widgets Tab stops at, from the focus widget on, until it comes round again: each with
// whether it drew itself differently with the focus than without.
struct TabStop {
    QWidget *widget;
    bool showsFocus;
};
std::vector<TabStop> tabStops(QWidget *window)
{
    std::vector<TabStop> stops;
    QWidget *first = QApplication::focusWidget();
    for (QWidget *at = first; at && stops.size() < 40;) {
        const QImage focused = at->grab().toImage();
        QTest::keyClick(at, Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        stops.push_back({at, focused != at->grab().toImage()});
        if (next == first || next == at || !window->isAncestorOf(next))
            break;
        at = next;
    }
    return stops;
}

// "cboSpi", or the class of a widget without a name.
QString nameOf(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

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

    // Tab follows the window's reading order — the list, the chosen device's editor field by
    // field, then OK and Cancel — and every stop shows that it has the focus (the details' scroll
    // area is no stop of its own).
    void tabFollowsTheReadingOrder_data()
    {
        QTest::addColumn<bool>("buses"); // else the GPIO lines
        QTest::newRow("the Linux buses' editor") << true;
        QTest::newRow("the GPIO lines' editor") << false;
    }
    void tabFollowsTheReadingOrder()
    {
        QFETCH(bool, buses);
        FakeBusTree tree;
        addCommonBuses(tree);
        PortBackendFactories backends = fakeGpioBackends();
        backends.push_back(std::move(fakeLinuxBusBackends(tree).front()));
        TestBus ports(std::move(backends));
        if (buses)
            ports.chooser().select(Lpt1Address, {LinuxBusFactory::Id, LinuxBusFactory::Device,
                                                 "spi=/dev/spidev0.0;i2c=/dev/i2c-1;blink=/dev/gpiochip1:25"});
        else
            ports.chooser().select(Lpt1Address,
                                   {GpioLinesFactory::Id, "/dev/gpiochip0", "lines=0,1,2,3,4,5;i2c=transistor"});
        HardwareDialog dialog(ports.chooser(), Lpt1Address, m_editors, m_store.get());
        showActivePanel(&dialog);
        dialog.lstHardware->setFocus(Qt::TabFocusReason);
        QVERIFY(dialog.lstHardware->hasFocus());
        const std::vector<TabStop> stops = tabStops(&dialog);
        QStringList order;
        for (const TabStop &stop : stops) {
            order << nameOf(stop.widget);
            QVERIFY2(stop.showsFocus, qPrintable("shows no focus: " + nameOf(stop.widget)));
            QVERIFY(!qobject_cast<QScrollArea *>(stop.widget) || stop.widget == dialog.lstHardware);
        }
        QVERIFY2(stops.size() >= 4, qPrintable(order.join(", ")));
        QCOMPARE(order.size(), int(stops.size()));
        QCOMPARE(stops.front().widget, dialog.lstHardware);
        QCOMPARE(stops[stops.size() - 2].widget, dialog.buttons->button(QDialogButtonBox::Ok));
        QCOMPARE(stops.back().widget, dialog.buttons->button(QDialogButtonBox::Cancel));
        for (size_t i = 1; i + 2 < stops.size(); ++i)
            QVERIFY2(dialog.editor()->isAncestorOf(stops[i].widget), qPrintable(order.join(", ")));
        if (buses)
            QCOMPARE(order, (QStringList{"lstHardware", "cboSpi", "spnClock", "cboI2c", "cboBlinkChip", "cboBlinkLine",
                                         "QPushButton", "QPushButton"}));
        else
            QCOMPARE(stops[1].widget, qobject_cast<GpioLinesEditor *>(dialog.editor())->cboLines[0]);
    }

    // The list's selected row shows plainly whether the keyboard is in the list: its colour as
    // drawn, with the focus and without, is far apart (not a one-pixel outline a shade darker).
    void theListShowsItsFocusPlainly()
    {
        TestBus ports(fakeGpioBackends());
        HardwareDialog dialog(ports.chooser(), Lpt1Address, m_editors, m_store.get());
        showActivePanel(&dialog);
        QListWidget *list = dialog.lstHardware;
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(list->hasFocus());
        QVERIFY(list->currentItem());
        const auto rowColour = [&] {
            // The middle of the selected row, right of its text, as drawn.
            const QRect row = list->visualItemRect(list->currentItem());
            const QImage image = list->viewport()->grab(row).toImage();
            return image.pixelColor(image.width() - 4, image.height() / 2);
        };
        const QColor focused = rowColour();
        QTest::keyClick(list, Qt::Key_Tab);
        QVERIFY(!list->hasFocus());
        const QColor unfocused = rowColour();
        const int distance = std::abs(focused.red() - unfocused.red()) + std::abs(focused.green() - unfocused.green())
                             + std::abs(focused.blue() - unfocused.blue());
        QVERIFY2(distance > 120, qPrintable(QStringLiteral("the selected row %1 with the focus, %2 without")
                                                .arg(focused.name(), unfocused.name())));
        // And back: the focus's colour again.
        list->setFocus(Qt::TabFocusReason);
        QCOMPARE(rowColour(), focused);
    }

    // The list shows whole rows however many there are and however wide: never the top of one cut
    // off at its bottom (by a horizontal scroll bar a long row brings, say).
    void theListShowsWholeRows_data()
    {
        QTest::addColumn<int>("chips");
        QTest::addColumn<bool>("longLabel");
        QTest::newRow("few rows") << 2 << false;
        QTest::newRow("few rows, one too wide") << 2 << true;
        QTest::newRow("rows that scroll") << 12 << false;
        QTest::newRow("rows that scroll, one too wide") << 12 << true;
    }
    void theListShowsWholeRows()
    {
        QFETCH(int, chips);
        QFETCH(bool, longLabel);
        fakeGpio() = {};
        for (int n = 0; n < chips; ++n)
            addFakeGpioChip(n, 8, longLabel && n == 1 ? "gpio-" + std::string(160, 'x') : "gpio-mockup");
        TestBus ports(fakeGpioBackends());
        HardwareDialog dialog(ports.chooser(), Lpt1Address, m_editors, m_store.get());
        QScreen *small = QGuiApplication::screens().back();
        for (QScreen *screen : QGuiApplication::screens())
            if (screen->geometry().height() < small->geometry().height())
                small = screen;
        dialog.setScreen(small);
        dialog.move(small->availableGeometry().topLeft());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        QListWidget *list = dialog.lstHardware;
        QCOMPARE(list->horizontalScrollBar()->isVisible(), longLabel);
        // Each row's height in sight whole, or none of it (a row wider than the list scrolls sideways).
        const int height = list->viewport()->height();
        int whole = 0;
        for (int row = 0; row < list->count(); ++row) {
            const QRect shown = list->visualItemRect(list->item(row));
            const int inSight = std::max(0, std::min(shown.bottom() + 1, height) - std::max(shown.top(), 0));
            QVERIFY2(inSight == 0 || inSight == shown.height(),
                     qPrintable(QString("row %1 cut: %2 of %3 px in sight").arg(row).arg(inSight).arg(shown.height())));
            whole += inSight == shown.height();
        }
        QCOMPARE(whole, std::min(list->count(), 8));
    }

    // What the note below the list says is said once and as a sentence: a GPIO chip's line count
    // not again in its editor, a parallel port as what it is (its address and the panel's name for
    // it, or why a device without a port is listed), an adapter's note with its full stop.
    void theNoteSaysEachThingOnce()
    {
        FakeKernelPorts proc({"parport0=888\t1912"});
        QTemporaryDir dev;
        for (const char *node : {"parport0", "parport1"}) {
            QFile f(dev.path() + "/" + node);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        FakeUsbDevices usb({"1-2=6014:0900:FT1ABC:USB bit-bang adapter:"});
        TestBus ports(standardPortBackends(fakePortSystems(proc.root(), dev.path().toStdString(), usb.root())));
        HardwareDialog dialog(ports.chooser(), Lpt1Address, m_editors, m_store.get());
        dialog.show();
        const QString parport0 = "Parallel port parport0 (" + dev.path() + "/parport0)";
        const QString parport1 = "Parallel port parport1 (" + dev.path() + "/parport1)";
        QVERIFY2(rows(dialog).contains(parport0) && rows(dialog).contains(parport1),
                 qPrintable(rows(dialog).join(", ")));
        const auto noteFor = [&](const QString &row) {
            dialog.lstHardware->setCurrentRow(int(rows(dialog).indexOf(row)));
            return dialog.lblNote->text();
        };
        QCOMPARE(noteFor(parport0), QString("Parallel port device (ppdev): parallel port at 0x378 (LPT1)."));
        QCOMPARE(noteFor(parport1), QString("Parallel port device (ppdev): a ppdev device the kernel lists no "
                                            "parallel port for; it serves only if a port is behind it."));
        QVERIFY(noteFor("USB FT232H FT1ABC").endsWith("serial FT1ABC, bus 1 device 2."));

        QCOMPARE(noteFor("GPIO gpiochip1 — pinctrl-bcm2711"), QString("GPIO lines (single-board computer): 54 lines."));
        QCoreApplication::processEvents();
        QStringList saying;
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            if (label->isVisible() && label->text().contains("54 lines"))
                saying << label->text();
        QCOMPARE(saying.size(), 1);

        for (int row = 0; row < dialog.lstHardware->count(); ++row) {
            dialog.lstHardware->setCurrentRow(row);
            QVERIFY2(dialog.lblNote->text().endsWith('.'), qPrintable(dialog.lblNote->text()));
        }
    }
};

int runHardwareDialogTests(int argc, char **argv)
{
    TestHardwareDialog tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_hardware_dialog.moc"
