// The "Hardware…" dialog: what serves one port address — automatic, a device one of the backends found, or simulated.
#pragma once

#include "core/ports/port_chooser.h"

#include <QDialog>

#include <string>
#include <vector>

class BackendEditor;
class BackendEditors;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QScrollArea;
class QVBoxLayout;
class SavedChoices;
class WrappedLabel;

// Lists, for one address, "Automatic" (the backends in their order, else simulated), every device
// each backend factory offers for it, and "Simulated"; below, the selected device's details and
// its backend's editor, if it has one (from `editors`). Names no backend of its own: what it shows
// comes from the factories and the editors. The choice takes effect when accepted and is saved in
// `store` for the next start (null: not saved). OK is offered only for a choice that can be tried:
// not a device that cannot serve, not settings the editor refuses, not a device or line the other
// address holds. Opening the dialog opens no device.
class HardwareDialog : public QDialog
{
    Q_OBJECT
public:
    HardwareDialog(PortChooser &chooser, int32_t base, const BackendEditors &editors, SavedChoices *store,
                   QWidget *parent = nullptr);

    // What the selected line stands for, with the editor's settings.
    PortSelection chosen() const;
    // Selects the line for `selection` (its settings go to the editor); false if it is not listed.
    bool choose(const PortSelection &selection);
    BackendEditor *editor() const { return m_editor; }
    // Why OK is not offered, as shown below the list (the editor shows its own); empty when it is.
    QString problem() const;

    QListWidget *lstHardware = nullptr;
    WrappedLabel *lblNote = nullptr;
    WrappedLabel *lblProblem = nullptr;
    WrappedLabel *lblRemembered = nullptr;
    QDialogButtonBox *buttons = nullptr;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Row {
        std::string factoryId;
        PortCandidate candidate;
    };
    void fill();
    void addRow(const QString &text, const std::string &factoryId, PortCandidate candidate);
    void selectionChanged();
    void updateOk();
    // Tab in reading order: the list, the selected device's editor, then OK and Cancel.
    void orderTabStops();
    // The size that shows everything at the dialog's width, within the screen.
    void fitToScreen();
    const Row *currentRow() const;

    PortChooser &m_chooser;
    int32_t m_base;
    const BackendEditors &m_editors;
    SavedChoices *m_store;
    std::vector<Row> m_rows;
    QScrollArea *m_details = nullptr;
    QVBoxLayout *m_editorArea = nullptr;
    BackendEditor *m_editor = nullptr;
    PortSelection m_current; // the choice the dialog opened with, whose settings its editor starts from
};
