// The program's windows, built and wired to the port access and the virtual board.
#pragma once

#include "ui/common/forms.h"
#include "ui/hardware/backend_editor.h"

#include <memory>

class Bus;
class FormMain;
class PortAccess;
class PortChooser;
class SavedChoices;
class VirtualBench;
class VirtualBoard;

// Application-wide settings: the program's name, the font substitutes, the end with the last window.
void setUpApplication();

// The panel and the Virtual Bench, and every listener between them and the port: the bench's
// capture taps the port, a port failure shows the bench, F2 toggles it, a port option the user
// picks tries a failed real port again, and the panel's BLINK follows the board where no BLINK
// input of a port is read. The bus and the board come from main (tests bring
// their own), and must outlive this, as must `store`, where the hardware chooser saves a choice
// (null: a choice lasts for the run).
class ProgramWindows
{
public:
    ProgramWindows(Bus &bus, VirtualBoard &board, SavedChoices *store = nullptr);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows &) = delete;
    ProgramWindows &operator=(const ProgramWindows &) = delete;

    // Shows the panel, then the bench if no real port serves the panel's address.
    void show();

    FormMain &panel() { return *m_panel; }
    VirtualBench &bench() { return *m_bench; }

private:
    // The panel's BLINK: polled on its own where the port has a BLINK input, else shown when the
    // board changes.
    void followBlink();

    Forms::Session m_session; // first in, last out: the windows register with it
    Bus &m_bus;
    PortAccess &m_access;
    PortChooser &m_chooser;
    BackendEditors m_editors;
    std::unique_ptr<FormMain> m_panel;
    VirtualBench *m_bench = nullptr; // owned by the panel
    int m_failureListener = 0;
    int m_noticeListener = 0;
};
