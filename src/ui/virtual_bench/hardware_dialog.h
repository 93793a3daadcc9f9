// The "Hardware…" dialog: what serves one port address — automatic, a device one of the backends found, or simulated.
#pragma once

#include "core/ports/port_access.h"

#include <QDialog>

#include <functional>
#include <string>

class QDialogButtonBox;
class QLabel;
class QListWidget;
class QVBoxLayout;

// Lists, for one address, "Automatic" (the backends in their order, else simulated), every device
// each backend factory offers, and "Simulated". The choice takes effect when accepted and is
// saved for the next start. Opening the dialog opens no device.
class HardwareDialog : public QDialog
{
    Q_OBJECT
public:
    // What a kind of backend adds below the list for one of its devices: a widget (a USB adapter's
    // pin table, a GPIO chip's line settings) and, when that widget edits settings, the device id
    // they make (empty function: the device's own id).
    // `create` is given the device as listed, or, for the current choice, with the id that choice
    // holds (which the editor's settings made).
    struct CandidateEditor {
        std::function<QWidget *(PortBackendFactory &factory, const PortCandidate &candidate, QWidget *parent)> create;
        std::function<std::string(QWidget *editor)> candidateId;
        // The listed device a chosen id stands for (empty function: the id itself).
        std::function<std::string(const std::string &candidateId)> listedAs;
        // Why the editor's settings cannot be chosen (the editor shows it); OK is disabled while it
        // says anything.
        std::function<QString(QWidget *editor)> problem;
    };
    // The editor for the devices of the factory `factoryId`; the USB adapters' pin table is built in.
    static void setCandidateEditor(const std::string &factoryId, CandidateEditor editor);

    HardwareDialog(PortAccess &access, int32_t base, QWidget *parent = nullptr);

    // What the selected line stands for.
    PortSelection chosen() const;
    // Selects the line for `selection`; false if it is not listed.
    bool choose(const PortSelection &selection);

    QListWidget *lstHardware = nullptr;
    QLabel *lblNote = nullptr;
    QDialogButtonBox *buttons = nullptr;
    QWidget *editor() const { return m_editor; }

public slots:
    void accept() override;
    // OK is offered only while the editor's settings can be chosen; editors call this when they change.
    void editorChanged();

private:
    void fill();
    void selectionChanged();
    PortBackendFactory *factory(const std::string &id) const;
    // What the editor's `problem` says of its settings; empty without one.
    QString editorProblem() const;

    PortAccess &m_access;
    int32_t m_base;
    QVBoxLayout *m_editorArea = nullptr;
    QWidget *m_editor = nullptr;
    std::string m_chosenCandidateId; // the current choice's id, for its editor
};
