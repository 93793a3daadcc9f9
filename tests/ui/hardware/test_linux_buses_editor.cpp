// The Linux buses editor over fake buses and GPIO chips: the buses by node and the kernel's name, opening nothing; the settings its controls make; refusals in the backends' own words; chosen in the dialog, opened and remembered.
#include "app/backend_editors.h"
#include "core/choices/saved_choices.h"
#include "core/ports/gpio_lines/backend.h"
#include "core/ports/linux_buses/backend.h"
#include "support/fake_gpio_chip.h"
#include "support/fake_linux_buses.h"
#include "support/gui_helpers.h"
#include "support/test_bus.h"
#include "ui/common/wrapped_label.h"
#include "ui/hardware/hardware_dialog.h"
#include "ui/hardware/linux_buses_editor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

Q_DECLARE_METATYPE(std::function<void(TestBus &)>)

namespace
{
constexpr const char *Spi = "/dev/spidev0.0";
constexpr const char *I2c = "/dev/i2c-1";
constexpr const char *PiChip = "/dev/gpiochip1";

// The GPIO lines and the Linux buses over the fakes, as the program lists them.
PortBackendFactories busesAndGpio(const FakeBusTree &tree)
{
    PortBackendFactories list = fakeGpioBackends();
    list.push_back(std::move(fakeLinuxBusBackends(tree).front()));
    return list;
}

LinuxBusFactory &busFactory(TestBus &ports)
{
    return static_cast<LinuxBusFactory &>(*ports.chooser().factory(LinuxBusFactory::Id));
}

// The editor the chooser would build for the buses at `base`, starting from `settings`.
std::unique_ptr<LinuxBusesEditor> editorFor(TestBus &ports, int32_t base, const std::string &settings = {})
{
    LinuxBusFactory &factory = busFactory(ports);
    return std::make_unique<LinuxBusesEditor>(
        factory, EditorContext{factory, ports.chooser(), base, LinuxBusFactory::Device, settings});
}

QStringList items(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

void choose(QComboBox *box, const QString &data) { box->setCurrentIndex(box->findData(data)); }

bool okEnabled(const HardwareDialog &dialog) { return dialog.buttons->button(QDialogButtonBox::Ok)->isEnabled(); }
} // namespace

class TestLinuxBusesEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBusTree> tree;
    QTemporaryDir m_dir;
    BackendEditors m_editors = standardBackendEditors();

private slots:
    void init()
    {
        fakeLinuxBuses() = {};
        fakeGpio() = {};
        addFakeGpioChip(0, 8, "gpio-mockup-A");
        FakeGpioChip &header = addFakeGpioChip(1, 54, "pinctrl-bcm2711");
        header.lines[18] = {"GPIO18", true, "led0"};
        tree = std::make_unique<FakeBusTree>();
        addCommonBuses(*tree);
    }
    void cleanup() { tree.reset(); }

    // Each bus by node and the kernel's name, or none; the GPIO chips BLINK may come from, or
    // none; at the start the first of each bus, 500 kHz and no BLINK line. Listing opens nothing.
    void listsTheBusesByNodeAndName()
    {
        TestBus ports(busesAndGpio(*tree));
        const auto editor = editorFor(ports, Lpt1Address);
        QCOMPARE(items(editor->cboSpi), (QStringList{"none — KLD7140 writes reach the virtual chips only",
                                                     "/dev/spidev0.0 — SPI bus 0, chip select 0",
                                                     "/dev/spidev0.1 — SPI bus 0, chip select 1"}));
        QCOMPARE(items(editor->cboI2c),
                 (QStringList{"none — KLD7141 writes reach the virtual chips only",
                              "/dev/i2c-1 — bcm2835 (i2c@7e804000)", "/dev/i2c-7 — MCP2221 usb-i2c bridge"}));
        QCOMPARE(items(editor->cboBlinkChip),
                 (QStringList{"none — the panel shows the virtual chips' BLINK", "GPIO gpiochip0 — gpio-mockup-A",
                              "GPIO gpiochip1 — pinctrl-bcm2711"}));
        QCOMPARE(editor->settings(), std::string("spi=/dev/spidev0.0;clock=500000;i2c=/dev/i2c-1;blink=none"));
        QVERIFY(!editor->cboBlinkLine->isEnabled());
        QCOMPARE(editor->problem(), QString());
        QCOMPARE(fakeLinuxBuses().ioctls, 0);
        QVERIFY(!fakeLinuxBuses().spi[Spi].open && !fakeLinuxBuses().i2c[I2c].open);
        QVERIFY(!fakeGpio().chips[PiChip].held);
    }

    // What the controls make is what the backend reads: the clock only with an SPI device, the
    // BLINK line listed as the GPIO lines editor lists it, with its header pin on a Pi's chip.
    void settingsFollowTheControls()
    {
        TestBus ports(busesAndGpio(*tree));
        const auto editor = editorFor(ports, Lpt1Address);
        editor->show();
        QSignalSpy changed(editor.get(), &BackendEditor::changed);
        editor->spnClock->setValue(1200);
        choose(editor->cboI2c, "/dev/i2c-7");
        choose(editor->cboBlinkChip, PiChip);
        QVERIFY(editor->cboBlinkLine->isEnabled());
        QCOMPARE(editor->cboBlinkLine->count(), 54);
        QCOMPARE(editor->cboBlinkLine->itemText(18), QString("18  GPIO18 — in use by \"led0\""));
        QCOMPARE(editor->cboBlinkLine->currentData().toUInt(), 25u); // the Raspberry Pi's BLINK line to start
        QCOMPARE(editor->lblBlinkPin->text(), QString("header pin 22"));
        editor->cboBlinkLine->setCurrentIndex(24); // the lines are listed by offset
        QCOMPARE(editor->lblBlinkPin->text(), QString("header pin 18"));
        QCOMPARE(editor->settings(),
                 std::string("spi=/dev/spidev0.0;clock=1200000;i2c=/dev/i2c-7;blink=/dev/gpiochip1:24"));
        QVERIFY(changed.count() >= 4);
        choose(editor->cboSpi, "");
        QVERIFY(!editor->spnClock->isEnabled());
        choose(editor->cboBlinkChip, "/dev/gpiochip0"); // not a Pi's: its first line, no header pin
        QCOMPARE(editor->cboBlinkLine->currentData().toUInt(), 0u);
        QVERIFY(!editor->lblBlinkPin->isVisible());
        QCOMPARE(editor->problem(), QString());
        // Read back, the settings show as they were made.
        const auto again = editorFor(ports, Lpt1Address, editor->settings());
        QCOMPARE(again->settings(), editor->settings());
    }

    // What cannot be chosen, in the backends' own words: a BLINK line another program holds (the
    // GPIO lines' check), a bus or line the other address holds (the port access's rule). A BLINK
    // chip missing now refuses nothing, and says why its lines are not shown.
    void refusals_data()
    {
        QTest::addColumn<std::function<void(TestBus &)>>("arrange");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("words");
        QTest::newRow("BLINK line in use") << std::function<void(TestBus &)>([](TestBus &) {})
                                           << "spi=none;clock=500000;i2c=/dev/i2c-1;blink=/dev/gpiochip1:18" << true
                                           << "GPIO18 (line 18) of gpiochip1 (for BLINK) is in use by \"led0\" — "
                                              "free it, or choose another line with this dialog.";
        QTest::newRow("the other address's I²C bus")
            << std::function<void(TestBus &)>([](TestBus &ports) {
                   ports.chooser().select(Lpt1Address, {LinuxBusFactory::Id, LinuxBusFactory::Device,
                                                        "spi=none;i2c=/dev/i2c-1;blink=none"});
               })
            << "spi=none;clock=500000;i2c=/dev/i2c-1;blink=none" << true
            << "/dev/i2c-1: LPT1 uses it — choose other hardware for LPT2 with this dialog.";
        QTest::newRow("the other address's GPIO line") << std::function<void(TestBus &)>([](TestBus &ports) {
            ports.chooser().select(Lpt1Address, {GpioLinesFactory::Id, PiChip, GpioLinesSettings{}.settingsText()});
        }) << "spi=/dev/spidev0.0;clock=500000;i2c=none;blink=/dev/gpiochip1:25"
                                                       << true
                                                       << "LPT1 uses line 25 of /dev/gpiochip1 — choose another with "
                                                          "this dialog.";
        QTest::newRow("a BLINK chip not found now")
            << std::function<void(TestBus &)>([](TestBus &) {})
            << "spi=none;clock=500000;i2c=/dev/i2c-1;blink=/dev/gpiochip9:25" << false
            << "/dev/gpiochip9: no such GPIO chip on this computer now";
    }
    void refusals()
    {
        QFETCH(std::function<void(TestBus &)>, arrange);
        QFETCH(QString, settings);
        QFETCH(bool, refused);
        QFETCH(QString, words);
        TestBus ports(busesAndGpio(*tree));
        arrange(ports);
        const auto editor = editorFor(ports, Lpt2Address, settings.toStdString());
        editor->show();
        QCOMPARE(QString::fromStdString(editor->settings()), settings); // shown as it was, to be mended
        QCOMPARE(!editor->problem().isEmpty(), refused);
        QVERIFY2(editor->lblProblem->isVisible() && editor->lblProblem->text().startsWith(words),
                 qPrintable(editor->lblProblem->text()));
        if (refused)
            QCOMPARE(editor->problem(), editor->lblProblem->text());
    }

    // The BLINK line the address reads now is its own: marked "this choice", not refused.
    void itsOwnBlinkLineIsNotRefused()
    {
        TestBus ports(busesAndGpio(*tree));
        const std::string settings = "spi=/dev/spidev0.0;clock=500000;i2c=none;blink=/dev/gpiochip1:25";
        ports.chooser().select(Lpt1Address, {LinuxBusFactory::Id, LinuxBusFactory::Device, settings});
        QVERIFY(ports.chooser().choice(Lpt1Address)->real());
        QVERIFY(fakeGpio().chips[PiChip].input == 25);
        const auto editor = editorFor(ports, Lpt1Address, settings);
        QCOMPARE(editor->cboBlinkLine->itemText(25), QString("25  GPIO25 — this choice"));
        QCOMPARE(editor->problem(), QString());
    }

    // In the hardware dialog: "Linux buses" with this editor, nothing opened before OK; OK serves
    // the address with the buses chosen and remembers them, and the next start shows them again.
    void choosesAndRemembersTheBuses()
    {
        SavedChoices store(m_dir.filePath("choices.conf").toStdString());
        std::string chosen;
        {
            TestBus ports(busesAndGpio(*tree));
            HardwareDialog dialog(ports.chooser(), Lpt2Address, m_editors, &store);
            const QList<QListWidgetItem *> found = dialog.lstHardware->findItems("Linux buses", Qt::MatchExactly);
            QCOMPARE(found.size(), 1);
            dialog.lstHardware->setCurrentItem(found[0]);
            auto *editor = qobject_cast<LinuxBusesEditor *>(dialog.editor());
            QVERIFY(editor);
            QCOMPARE(fakeLinuxBuses().ioctls, 0);
            choose(editor->cboI2c, "/dev/i2c-7");
            choose(editor->cboBlinkChip, PiChip);
            editor->cboBlinkLine->setCurrentIndex(18); // in use by "led0"
            QVERIFY(!okEnabled(dialog));
            editor->cboBlinkLine->setCurrentIndex(25);
            QVERIFY(okEnabled(dialog));
            chosen = editor->settings();
            saveScreenshot(&dialog, "hardware-dialog-linux-buses");
            QCOMPARE(fakeLinuxBuses().ioctls, 0);
            dialog.buttons->button(QDialogButtonBox::Ok)->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(ports.chooser().choice(Lpt2Address)->factoryId, std::string(LinuxBusFactory::Id));
            QVERIFY(fakeLinuxBuses().spi[Spi].open && fakeLinuxBuses().i2c["/dev/i2c-7"].open);
            QVERIFY(fakeGpio().chips[PiChip].input == 25);
            QCOMPARE(store.read(Lpt2Address).choice,
                     (PortSelection{LinuxBusFactory::Id, LinuxBusFactory::Device, chosen}));
        }
        QVERIFY(!fakeLinuxBuses().spi[Spi].open);
        {
            TestBus ports(busesAndGpio(*tree));
            restoreSavedChoices(ports.chooser(), store);
            ports.chooser().backendFor(Lpt2Address);
            QVERIFY(fakeLinuxBuses().i2c["/dev/i2c-7"].open);
            HardwareDialog dialog(ports.chooser(), Lpt2Address, m_editors, &store);
            auto *editor = qobject_cast<LinuxBusesEditor *>(dialog.editor());
            QVERIFY(editor);
            QCOMPARE(editor->settings(), chosen);
            QCOMPARE(editor->problem(), QString()); // its own BLINK line is not refused
            QVERIFY(okEnabled(dialog));
        }
    }

    // On each screen users have, the dialog with this editor stays on the screen, its list shows
    // its rows, and no text of the editor is cut; its device paths never break after a "/".
    void fitsEachScreen_data()
    {
        QTest::addColumn<int>("screen");
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (int i = 0; i < screens.size(); ++i)
            QTest::addRow("%s", qPrintable(screens[i]->name())) << i;
    }
    void fitsEachScreen()
    {
        QFETCH(int, screen);
        QScreen *on = QGuiApplication::screens().at(screen);
        TestBus ports(busesAndGpio(*tree));
        ports.chooser().select(Lpt1Address, {LinuxBusFactory::Id, LinuxBusFactory::Device,
                                             "spi=/dev/spidev0.0;clock=500000;i2c=/dev/i2c-7;"
                                             "blink=/dev/gpiochip1:25"});
        SavedChoices store(m_dir.filePath("fit.conf").toStdString());
        HardwareDialog dialog(ports.chooser(), Lpt1Address, m_editors, &store);
        dialog.setScreen(on);
        dialog.move(on->availableGeometry().topLeft());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        QVERIFY(qobject_cast<LinuxBusesEditor *>(dialog.editor()));
        QVERIFY2(on->availableGeometry().contains(dialog.frameGeometry()),
                 qPrintable(QString("%1x%2").arg(dialog.width()).arg(dialog.height())));
        QVERIFY(dialog.lstHardware->viewport()->height()
                >= dialog.lstHardware->count() * dialog.lstHardware->sizeHintForRow(0));
        const QStringList cut = clippedTexts(&dialog);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
        for (const WrappedLabel *label : dialog.findChildren<WrappedLabel *>())
            for (const QString &line : label->shownLines())
                QVERIFY2(!line.endsWith('/'), qPrintable(label->shownLines().join(" | ")));
        QVERIFY(okEnabled(dialog));
        saveScreenshot(&dialog, QStringLiteral("hardware-dialog-linux-buses-%1").arg(on->name()));
    }

    // On a PC its chipset's SMBus is listed marked, is never where the editor starts, and chosen
    // it shows what answers there — a caution, not a refusal: OK stays offered.
    void aPcSmbusIsMarkedAndCautioned()
    {
        fakeLinuxBuses() = {};
        FakeBusTree pc;
        pc.addI2c("i2c-0", "SMBus I801 adapter at efa0", "0x0c0500");
        pc.addI2c("i2c-7", "MCP2221 usb-i2c bridge");
        fakeLinuxBuses().i2c["/dev/i2c-0"];
        fakeLinuxBuses().i2c["/dev/i2c-7"];
        TestBus ports(busesAndGpio(pc));
        const auto editor = editorFor(ports, Lpt1Address);
        editor->show();
        QCOMPARE(items(editor->cboI2c),
                 (QStringList{"none — KLD7141 writes reach the virtual chips only",
                              "/dev/i2c-0 — SMBus I801 adapter at efa0 — the PC's own SMBus: memory modules at "
                              "0x50–0x57",
                              "/dev/i2c-7 — MCP2221 usb-i2c bridge"}));
        QCOMPARE(editor->cboI2c->currentData().toString(), QString("/dev/i2c-7"));
        QVERIFY(!editor->lblCaution->isVisible());
        choose(editor->cboI2c, "/dev/i2c-0");
        QVERIFY(editor->lblCaution->isVisible());
        QCOMPARE(editor->lblCaution->text(),
                 QString("/dev/i2c-0 is the PC's own SMBus (its chipset's controller): the memory modules answer "
                         "there at 0x50–0x57, the addresses of drivers 1–8, and a write can corrupt their settings "
                         "EEPROMs. Choose it only if the chips are wired to this bus."));
        QCOMPARE(editor->problem(), QString());
        saveScreenshot(editor.get(), "linux-buses-editor-pc-smbus");
        choose(editor->cboI2c, "");
        QVERIFY(!editor->lblCaution->isVisible());
        QCOMPARE(fakeLinuxBuses().opens, std::vector<std::string>{});
    }

    // The editor's own sentences end as sentences: the wiring's last says between what the level
    // shifters go; the clock's note says the controller runs at its nearest clock at or below.
    void itsSentencesSayWhatTheyMean()
    {
        TestBus ports(busesAndGpio(*tree));
        const auto editor = editorFor(ports, Lpt1Address);
        QVERIFY2(editor->lblWiring->text().endsWith("or put level shifters between the board and the chips."),
                 qPrintable(editor->lblWiring->text()));
        QCOMPARE(editor->lblClockNote->text(),
                 QString("The controller runs at the nearest clock it can make at or below this one."));
        choose(editor->cboSpi, "");
        QVERIFY(!editor->lblClockNote->isEnabled());
    }
};

int runLinuxBusesEditorTests(int argc, char **argv)
{
    TestLinuxBusesEditor tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_linux_buses_editor.moc"
