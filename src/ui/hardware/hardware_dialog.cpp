// The hardware chooser: the list of what can serve an address, the selected device's details and editor, applying and saving the choice.
#include "ui/hardware/hardware_dialog.h"

#include "core/choices/saved_choices.h"
#include "ui/common/selection_focus.h"
#include "ui/common/wrapped_label.h"
#include "ui/hardware/backend_editor.h"
#include "ui/hardware/problem_label.h"
#include "words/port_words.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
constexpr int kPreferredWidth = 620;
constexpr int kListRows = 8; // rows of the list in sight before it scrolls
constexpr int kMinListHeight = 120; // a list of few rows is no lower than this

QString addressName(int32_t base)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromStdString(portAddressName(base)),
                                         QString::fromStdString(portAddressText(base)));
}

// "A, B and C".
QString joined(const QStringList &names)
{
    // Fewer than two names have no "and": an empty list gives an empty text and a single name
    // stands alone. The guard also keeps names.back() from being called on an empty list.
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.back();
}

QString words(const PortFault &fault)
{
    return QString::fromStdString(portFaultText(fault, ActionWords::hardwareDialog()));
}

// A sentence ends with its stop: "… bus 1 device 1" gets one.
std::string sentence(std::string text)
{
    if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?')
        text += '.';
    return text;
}
} // namespace

HardwareDialog::HardwareDialog(PortChooser &chooser, int32_t base, const BackendEditors &editors, SavedChoices *store,
                               QWidget *parent)
    : QDialog(parent), m_chooser(chooser), m_base(base), m_editors(editors), m_store(store),
      m_current(chooser.selection(base))
{
    setObjectName("HardwareDialog");
    setWindowTitle(QStringLiteral("Hardware for %1").arg(addressName(base)));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("What serves %1:").arg(addressName(base)), this));
    lstHardware = new QListWidget(this);
    lstHardware->setObjectName("lstHardware");
    showFocusInSelection(lstHardware); // a Tab stop whose focus shows
    // As high as its first rows need (fitToScreen) and no higher: the height left goes to the
    // details, which would otherwise scroll on a screen with room for them.
    layout->addWidget(lstHardware);

    // The details and the editor scroll where the screen is too small for them: squeezed, their
    // texts would be cut.
    auto *details = new QWidget;
    auto *detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    lblNote = new WrappedLabel(QString(), details);
    lblNote->setObjectName("lblNote");
    lblNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detailsLayout->addWidget(lblNote);
    lblProblem = newProblemLabel(details);
    detailsLayout->addWidget(lblProblem);
    m_editorArea = new QVBoxLayout;
    detailsLayout->addLayout(m_editorArea);
    lblRemembered = new WrappedLabel(QString(), details);
    lblRemembered->setObjectName("lblRemembered");
    QFont small = lblRemembered->font();
    small.setItalic(true);
    lblRemembered->setFont(small);
    const PortFault unsaved = m_store ? m_store->fileProblem() : PortFault{};
    if (!m_store) {
        lblRemembered->setText(QStringLiteral("The choice lasts until the program ends."));
    } else if (unsaved.failed()) {
        lblRemembered->setText(QStringLiteral("The choice lasts until the program ends; it cannot be remembered: ")
                               + words(unsaved));
        lblRemembered->setPalette(lblProblem->palette());
    } else {
        lblRemembered->setText(QStringLiteral("The choice is remembered for the next start."));
    }
    detailsLayout->addWidget(lblRemembered);
    detailsLayout->addStretch();
    m_details = new QScrollArea(this);
    m_details->setObjectName("detailsArea");
    m_details->setWidget(details);
    m_details->setWidgetResizable(true);
    m_details->setFrameShape(QFrame::NoFrame);
    m_details->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a stop of its own for Tab (it would show no focus): Tab goes through the fields inside
    // it, and the area scrolls to the one that has the focus.
    m_details->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_details, 1);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &HardwareDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &HardwareDialog::reject);
    connect(lstHardware, &QListWidget::currentRowChanged, this, &HardwareDialog::selectionChanged);

    fill();
    if (!choose(m_current)) {
        // Chosen earlier but not there now (an adapter unplugged, a GPIO chip gone): still shown, in
        // the words of a connected one, so OK keeps it.
        const PortBackendFactory *f = m_chooser.factory(m_current.factoryId);
        PortCandidate gone{m_current.device, {}, {}, {}};
        gone.label = f ? f->deviceLabel(m_current.device, m_current.settings) : m_current.factoryId;
        gone.detail = "Chosen earlier; not connected now. Connect it and press Try again, or choose other hardware.";
        addRow(QString::fromStdString(gone.label) + QStringLiteral(" — not connected now"), m_current.factoryId, gone);
        choose(m_current);
    }
    fitToScreen();
}

// The only place that adds a row, so that item n of lstHardware and m_rows[n] are always the same
// device; currentRow() and choose() rely on that. The item inserts itself at the end of the list
// through its parent argument.
void HardwareDialog::addRow(const QString &text, const std::string &factoryId, PortCandidate candidate)
{
    auto *item = new QListWidgetItem(text, lstHardware);
    item->setToolTip(QString::fromStdString(candidate.detail));
    m_rows.push_back({factoryId, std::move(candidate)});
}

void HardwareDialog::fill()
{
    QStringList automatic, chosenOnly;
    for (const std::unique_ptr<PortBackendFactory> &f : m_chooser.factories())
        (f->servesAutomatically() ? automatic : chosenOnly) << QString::fromStdString(f->name());
    QString detail = automatic.isEmpty() ? QStringLiteral("The simulated port.")
                                         : QStringLiteral("The first port found at this address by %1, in this "
                                                          "order; else the simulated port.")
                                               .arg(joined(automatic));
    if (!chosenOnly.isEmpty())
        detail += QStringLiteral(" Never taken automatically: %1.").arg(joined(chosenOnly));
    addRow(QStringLiteral("Automatic"), {}, {{}, {}, detail.toStdString(), {}});
    for (const std::unique_ptr<PortBackendFactory> &f : m_chooser.factories())
        for (PortCandidate &c : f->candidates(m_base)) {
            const QString label = QString::fromStdString(c.label);
            c.detail = sentence(f->name() + (c.detail.empty() ? "" : ": " + c.detail));
            addRow(label, f->id(), std::move(c));
        }
    addRow(QStringLiteral("Simulated"), SimulatedPort::Id,
           {{}, {}, "No hardware: the writes reach only the virtual chips.", {}});
}

// Null when nothing is selected. The pointer leads into m_rows, so it must not be kept across
// addRow(), which may move the rows.
const HardwareDialog::Row *HardwareDialog::currentRow() const
{
    const int row = lstHardware->currentRow();
    return row >= 0 && size_t(row) < m_rows.size() ? &m_rows[size_t(row)] : nullptr;
}

// Matches the factory and device only; the settings are no part of a row and go to its editor
// through m_current. When nothing matches, m_current and the selection stay as they were.
bool HardwareDialog::choose(const PortSelection &selection)
{
    for (size_t row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].factoryId != selection.factoryId || m_rows[row].candidate.device != selection.device)
            continue;
        // Set before the row changes, because selectionChanged() runs from within setCurrentRow()
        // and compares the row with m_current to find the settings to start from.
        m_current = selection;
        // setCurrentRow() emits nothing for the row already selected, so new settings for the same
        // device would not reach the editor without the direct call.
        if (lstHardware->currentRow() == int(row))
            selectionChanged(); // the editor shows the settings of this choice
        else
            lstHardware->setCurrentRow(int(row));
        return true;
    }
    return false;
}

// Without an editor the settings are an empty string, as for Automatic and Simulated. updateOk()
// tests this same selection and accept() applies it, so what was checked is what is served.
PortSelection HardwareDialog::chosen() const
{
    const Row *row = currentRow();
    if (!row)
        return {};
    return {row->factoryId, row->candidate.device, m_editor ? m_editor->settings() : std::string()};
}

void HardwareDialog::selectionChanged()
{
    delete m_editor;
    m_editor = nullptr;
    const Row *row = currentRow();
    lblNote->setText(row ? QString::fromStdString(row->candidate.detail) : QString());
    if (row && !row->candidate.device.empty())
        if (PortBackendFactory *f = m_chooser.factory(row->factoryId)) {
            // The device of the current choice: its editor starts from that choice's settings.
            const bool current = row->factoryId == m_current.factoryId && row->candidate.device == m_current.device;
            const EditorContext context{*f, m_chooser, m_base, row->candidate.device,
                                        current ? m_current.settings : std::string()};
            m_editor = m_editors.create(context, m_details->widget());
        }
    if (m_editor) {
        m_editorArea->addWidget(m_editor);
        // Shown now, not when the layout gets to it: hidden, it would count for nothing when the
        // dialog measures what it must show.
        m_editor->show();
        connect(m_editor, &BackendEditor::changed, this, &HardwareDialog::updateOk);
    }
    orderTabStops();
    updateOk();
    if (isVisible())
        fitToScreen();
}

void HardwareDialog::orderTabStops()
{
    // In reading order: the list, then the editor's fields as it made them — it is built after
    // the buttons, so Tab would otherwise reach them last —, then the buttons where they are (the
    // button box hands the focus to OK, and Tab goes on to Cancel). The fields are found first and
    // moved after: moving one changes the chain. A field moves with its own parts (a spin box's
    // line edit).
    std::vector<QWidget *> fields;
    if (m_editor)
        for (QWidget *w = m_editor->nextInFocusChain(); w != m_editor && m_editor->isAncestorOf(w);
             w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()
                && std::none_of(fields.begin(), fields.end(), [w](QWidget *f) { return f->isAncestorOf(w); }))
                fields.push_back(w);
    QWidget *before = lstHardware;
    for (QWidget *field : fields) {
        setTabOrder(before, field);
        before = field;
    }
}

QString HardwareDialog::problem() const { return lblProblem->text(); }

void HardwareDialog::updateOk()
{
    const Row *row = currentRow();
    QString shown;
    bool refused = false;
    if (row && row->candidate.refusal.failed()) {
        shown = words(row->candidate.refusal);
        refused = true;
    } else if (m_editor && !m_editor->problem().isEmpty()) {
        refused = true; // the editor shows why
    } else if (const PortFault held = m_chooser.refusal(m_base, chosen()); held.failed()) {
        shown = words(held);
        refused = true;
    }
    lblProblem->setText(shown);
    lblProblem->setVisible(!shown.isEmpty());
    buttons->button(QDialogButtonBox::Ok)->setEnabled(row && !refused);
}

// Fitted again here because only a visible dialog is measured against the screen it is really on;
// before that the primary screen stood in.
void HardwareDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fitToScreen();
}

void HardwareDialog::fitToScreen()
{
    const QScreen *screen = isVisible() && this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int w = std::min(std::max(width(), kPreferredWidth), area.width() * 9 / 10);
    // Everything at this width: the list's first rows, the details as wrapped at this width.
    QLayout *l = layout();
    l->activate();
    const QMargins m = l->contentsMargins();
    const int inside = w - m.left() - m.right();
    QWidget *details = m_details->widget();
    // Measured at the width they keep beside a scroll bar, so that they need no more height
    // whether or not the bar shows.
    const int detailsWidth = inside - m_details->verticalScrollBar()->sizeHint().width();
    const int detailsHeight =
        details->hasHeightForWidth() ? details->heightForWidth(detailsWidth) : details->sizeHint().height();
    // Whole rows: as many as it has, up to kListRows (a list of fewer no lower than kMinListHeight;
    // one that scrolls exactly kListRows high, so no row is cut), and the horizontal scroll bar's
    // height where a row is wider than the list (beside a vertical bar when the rows scroll).
    const bool scrolls = lstHardware->count() > kListRows;
    const int rows = std::min(lstHardware->count(), kListRows);
    int rowsHeight = 0;
    for (int row = 0; row < rows; ++row)
        rowsHeight += lstHardware->sizeHintForRow(row);
    const int listFrame = 2 * lstHardware->frameWidth();
    const int bar = scrolls ? lstHardware->verticalScrollBar()->sizeHint().width() : 0;
    const bool wide = lstHardware->sizeHintForColumn(0) > inside - listFrame - bar;
    const int listHeight = (scrolls ? rowsHeight : std::max(kMinListHeight - listFrame, rowsHeight)) + listFrame
                           + (wide ? lstHardware->horizontalScrollBar()->sizeHint().height() : 0);
    lstHardware->setFixedHeight(listHeight);
    int natural = m.top() + m.bottom() + 3 * l->spacing() + l->itemAt(0)->sizeHint().height() + listHeight
                  + detailsHeight + buttons->sizeHint().height();
    const int h = std::min(natural, area.height() * 9 / 10);
    if (isVisible() && w == width() && h <= height())
        return; // never shrinks under the user's eyes
    resize(w, std::max(h, isVisible() ? height() : 0));
    // Wholly on the screen.
    if (isVisible()) {
        const QRect frame = frameGeometry();
        if (frame.bottom() > area.bottom())
            move(x(), std::max(area.top(), y() - (frame.bottom() - area.bottom())));
    }
}

void HardwareDialog::accept()
{
    if (!buttons->button(QDialogButtonBox::Ok)->isEnabled())
        return;
    const PortSelection selection = chosen();
    m_chooser.select(m_base, selection);
    if (m_store && !m_store->fileProblem().failed())
        if (const PortFault unsaved = m_store->save(m_base, selection); unsaved.failed())
            QMessageBox::warning(
                parentWidget(), windowTitle(),
                QStringLiteral("%1 is served as chosen now, but the choice could not be remembered: %2")
                    .arg(QString::fromStdString(portAddressName(m_base)), words(unsaved)));
    QDialog::accept();
}
