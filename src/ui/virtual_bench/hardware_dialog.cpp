// The hardware chooser: the list of what can serve an address, the selected device's details, applying and saving the choice.
#include "ui/virtual_bench/hardware_dialog.h"

#include "core/bus/bus_state.h"
#include "core/ports/gpio_lines_backend.h"
#include "core/ports/usb_bitbang_backend.h"
#include "ui/virtual_bench/gpio_lines_editor.h"
#include "ui/virtual_bench/port_selection_store.h"
#include "ui/virtual_bench/usb_pin_table.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>

namespace
{

// What each row carries: the two ids that make up a PortSelection and the text for the note. Rows
// are recognised by these ids, not by their visible text.
enum Role { FactoryRole = Qt::UserRole, CandidateRole, DetailRole };

// One table shared by all dialogs, built at the first call and kept until the program ends. An
// empty function in an entry means the default: the row's own id, or no problem to report.
std::map<std::string, HardwareDialog::CandidateEditor> &editors()
{
    // One line per kind of backend that shows more than its device's description.
    static std::map<std::string, HardwareDialog::CandidateEditor> map{
        {UsbBitBangFactory::Id,
         {[](PortBackendFactory &factory, const PortCandidate &candidate, QWidget *parent) -> QWidget * {
              auto *usb = dynamic_cast<UsbBitBangFactory *>(&factory);
              if (!usb)
                  return nullptr;
              return new UsbPinTable(usb->familyOf(candidate.id), UsbBitBangFactory::channelOf(candidate.id), parent);
          },
          {},
          {},
          {}}},
        // The GPIO chip's lines and I²C drive; the chosen id is those settings as text.
        {GpioLinesFactory::Id,
         {[](PortBackendFactory &factory, const PortCandidate &candidate, QWidget *parent) -> QWidget * {
              auto *gpio = dynamic_cast<GpioLinesFactory *>(&factory);
              if (!gpio)
                  return nullptr;
              auto *editor = new GpioLinesEditor(*gpio, parent);
              // The id is settings text when this device is the current choice, otherwise the id
              // as listed. If it does not parse, the editor keeps the factory's default settings
              // from its constructor.
              if (const std::optional<GpioLinesSettings> settings = GpioLinesSettings::fromString(candidate.id))
                  editor->setSettings(*settings);
              editor->cboChip->setEnabled(false); // the list above chooses the chip
              // Connected after `setSettings`, so the signals sent while the editor was being
              // filled are not heard; `selectionChanged` evaluates the first state itself. With a
              // parent that is not a HardwareDialog the editor works without this link.
              if (auto *dialog = qobject_cast<HardwareDialog *>(parent))
                  QObject::connect(editor, &GpioLinesEditor::settingsChanged, dialog, &HardwareDialog::editorChanged);
              return editor;
          },
          [](QWidget *editor) { return static_cast<GpioLinesEditor *>(editor)->settings().toString(); },
          [](const std::string &candidateId) {
              const std::optional<GpioLinesSettings> settings = GpioLinesSettings::fromString(candidateId);
              return settings ? settings->chip : candidateId;
          },
          [](QWidget *editor) { return static_cast<GpioLinesEditor *>(editor)->problem(); }}},
    };
    return map;
}

// The id of the listed device a selection is on.
std::string listedId(const PortSelection &selection)
{
    // For GPIO lines the selection's id holds chip, lines and drive, while the row holds only the
    // chip, so the two must be reduced to the same form before comparing. Kinds with no `listedAs`
    // are listed under the id itself.
    auto it = editors().find(selection.factoryId);
    return it != editors().end() && it->second.listedAs ? it->second.listedAs(selection.candidateId)
                                                        : selection.candidateId;
}

QString addressName(int32_t base)
{
    const QString hex = QString::fromStdString(portAddressText(base));
    if (base == Lpt1Address)
        return "LPT1 (" + hex + ")";
    if (base == Lpt2Address)
        return "LPT2 (" + hex + ")";
    return hex;
}

QListWidgetItem *addLine(QListWidget *list, const QString &text, const std::string &factoryId,
                         const std::string &candidateId, const QString &detail)
{
    // Constructing the item with the list appends it and gives the list ownership, so callers must
    // not delete the returned pointer.
    auto *item = new QListWidgetItem(text, list);
    item->setData(FactoryRole, QString::fromStdString(factoryId));
    item->setData(CandidateRole, QString::fromStdString(candidateId));
    item->setData(DetailRole, detail);
    item->setToolTip(detail);
    return item;
}

} // namespace

// Replaces the whole entry, a built-in one included. Functions are looked up at each use, while an
// open dialog keeps the widget an earlier `create` made, so set an editor before a dialog shows
// such a device.
void HardwareDialog::setCandidateEditor(const std::string &factoryId, CandidateEditor editor)
{
    editors()[factoryId] = std::move(editor);
}

// `access` is kept by reference and must outlive the dialog.
HardwareDialog::HardwareDialog(PortAccess &access, int32_t base, QWidget *parent)
    : QDialog(parent), m_access(access), m_base(base)
{
    setObjectName("HardwareDialog");
    setWindowTitle(QStringLiteral("Hardware for %1").arg(addressName(base)));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("What serves %1:").arg(addressName(base)), this));
    lstHardware = new QListWidget(this);
    lstHardware->setObjectName("lstHardware");
    lstHardware->setMinimumHeight(120);
    layout->addWidget(lstHardware, 1);
    lblNote = new QLabel(this);
    lblNote->setObjectName("lblNote");
    lblNote->setWordWrap(true);
    lblNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lblNote);
    m_editorArea = new QVBoxLayout;
    layout->addLayout(m_editorArea);
    auto *remembered = new QLabel(QStringLiteral("The choice is remembered for the next start."), this);
    QFont small = remembered->font();
    small.setItalic(true);
    remembered->setFont(small);
    layout->addWidget(remembered);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &HardwareDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &HardwareDialog::reject);
    // Connected before any row is chosen below, since it is this signal that builds the first
    // editor. The note, the editor area and the buttons must already exist, as the slot uses them
    // all.
    connect(lstHardware, &QListWidget::currentRowChanged, this, &HardwareDialog::selectionChanged);

    fill();
    const PortSelection current = m_access.selection(base);
    if (!choose(current)) {
        // Chosen earlier but not there now (an adapter unplugged, a GPIO chip gone): still shown, so OK
        // keeps it.
        const PortBackendFactory *f = factory(current.factoryId);
        // The factory itself may be absent, and then its id stands in for the name.
        const QString name = QString::fromStdString(f ? f->name() : current.factoryId);
        // The row gets the listed id, not the full settings text, because `choose` compares rows
        // in that form. The second `choose` therefore finds this row, and the full id still
        // reaches the editor through `m_chosenCandidateId`.
        const std::string listed = listedId(current);
        addLine(lstHardware, QStringLiteral("%1 %2 (not found now)").arg(name, QString::fromStdString(listed)),
                current.factoryId, listed,
                QStringLiteral("Chosen earlier; not found now. Plug it in and press Try again, or choose another."));
        choose(current);
    }
    resize(600, 560);
}

// "Automatic" has both ids empty, so a selection with two empty ids matches that row. Devices
// follow in the order of the factories and of their candidates.
void HardwareDialog::fill()
{
    addLine(lstHardware, QStringLiteral("Automatic"), {}, {},
            QStringLiteral("The first port found at this address (ppdev, then direct I/O), else the simulated port. "
                           "USB adapters and GPIO lines are never taken automatically."));
    for (const std::unique_ptr<PortBackendFactory> &f : m_access.factories())
        for (const PortCandidate &c : f->candidates())
            addLine(lstHardware, QString::fromStdString(c.label), f->id(), c.id,
                    QString::fromStdString(f->name() + ": " + c.detail));
    addLine(lstHardware, QStringLiteral("Simulated"), SimulatedPort::Id, {},
            QStringLiteral("No hardware: the writes reach only the virtual chips."));
}

// Returns null when no factory has the id, which callers must check. The factory remains owned by
// the PortAccess.
PortBackendFactory *HardwareDialog::factory(const std::string &id) const
{
    for (const std::unique_ptr<PortBackendFactory> &f : m_access.factories())
        if (f->id() == id)
            return f.get();
    return nullptr;
}

// Compares the factory and the listed id, so any settings of a GPIO chip lead to that chip's row.
// When nothing matches, the selection and `m_chosenCandidateId` stay unchanged.
bool HardwareDialog::choose(const PortSelection &selection)
{
    const std::string listed = listedId(selection);
    for (int row = 0; row < lstHardware->count(); ++row) {
        const QListWidgetItem *item = lstHardware->item(row);
        if (item->data(FactoryRole).toString().toStdString() == selection.factoryId
            && item->data(CandidateRole).toString().toStdString() == listed) {
            // Must be set before the row changes: `setCurrentRow` emits its signal at once, and
            // `selectionChanged` reads this id to start the editor.
            m_chosenCandidateId = selection.candidateId;
            // A row that is already current emits no signal, so the editor has to be rebuilt by a
            // direct call.
            if (lstHardware->currentRow() == row)
                selectionChanged(); // the editor shows the settings of this choice
            else
                lstHardware->setCurrentRow(row);
            return true;
        }
    }
    return false;
}

// With no current row the result is a default selection. Where the editor makes an id from its
// settings, that id replaces the row's; a USB adapter's pin table makes none, so the row's id
// stands.
PortSelection HardwareDialog::chosen() const
{
    const QListWidgetItem *item = lstHardware->currentItem();
    if (!item)
        return {};
    PortSelection selection{item->data(FactoryRole).toString().toStdString(),
                            item->data(CandidateRole).toString().toStdString()};
    auto it = editors().find(selection.factoryId);
    if (m_editor && it != editors().end() && it->second.candidateId)
        selection.candidateId = it->second.candidateId(m_editor);
    return selection;
}

// Replaces the note and the editor for the current row. Edits live only in the editor widget, so
// moving to another row drops them; coming back to the chosen device starts again from
// `m_chosenCandidateId`.
void HardwareDialog::selectionChanged()
{
    delete m_editor;
    // Must be cleared here: the early returns below leave no new editor, and `chosen` and
    // `editorProblem` test this pointer.
    m_editor = nullptr;
    // The previous editor may have disabled OK, and rows without an editor return before
    // `editorChanged` could enable it again.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(true);
    const QListWidgetItem *item = lstHardware->currentItem();
    lblNote->setText(item ? item->data(DetailRole).toString() : QString());
    if (!item)
        return;
    const std::string factoryId = item->data(FactoryRole).toString().toStdString();
    auto it = editors().find(factoryId);
    PortBackendFactory *f = factory(factoryId);
    if (it == editors().end() || !f || !it->second.create)
        return;
    PortCandidate candidate{item->data(CandidateRole).toString().toStdString(), item->text().toStdString(),
                            item->data(DetailRole).toString().toStdString(), false};
    // The device the current choice is on: its editor starts from that choice's settings.
    if (!m_chosenCandidateId.empty() && it->second.listedAs && it->second.listedAs(m_chosenCandidateId) == candidate.id)
        candidate.id = m_chosenCandidateId;
    m_editor = it->second.create(*f, candidate, this);
    if (m_editor)
        m_editorArea->addWidget(m_editor);
    // The editor's own signals came too early to be heard, so its starting settings are judged
    // here.
    editorChanged();
}

QString HardwareDialog::editorProblem() const
{
    const QListWidgetItem *item = lstHardware->currentItem();
    if (!m_editor || !item)
        return {};
    auto it = editors().find(item->data(FactoryRole).toString().toStdString());
    return it != editors().end() && it->second.problem ? it->second.problem(m_editor) : QString();
}

void HardwareDialog::editorChanged() { buttons->button(QDialogButtonBox::Ok)->setEnabled(editorProblem().isEmpty()); }

// The problem is checked again because this slot can be called without the OK button. The choice
// is applied first, then saved, and the dialog closes last.
void HardwareDialog::accept()
{
    if (!editorProblem().isEmpty())
        return;
    const PortSelection selection = chosen();
    m_access.select(m_base, selection);
    savePortSelection(m_base, selection);
    QDialog::accept();
}
