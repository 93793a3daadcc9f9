// The Virtual Bench's port status strip: how the panel's port is served, with "Try again" and "Hardware…".
#pragma once

#include <QWidget>

#include <string>

class BackendEditors;
class Bus;
class PortChooser;
class QLabel;
class QPushButton;
class SavedChoices;
class ScrollPane;

// Tells how the port access serves the panel's address (and what the serving backend has to
// tell besides), offers "Try again" while the chosen hardware has failed or part of it does not
// serve (PortChooser::canTryAgain), and opens the hardware chooser. The choice itself is the port
// access's: this strip only asks for it. The status takes the whole width, every word of it in
// sight (a word too wide is broken, never shortened), the buttons under it; what is too long for
// the height the window gives it scrolls.
class PortStatusStrip : public QWidget
{
    Q_OBJECT
public:
    explicit PortStatusStrip(Bus &bus, QWidget *parent = nullptr);

    // What "Hardware…" offers: the backends' editors, and where a choice is saved (null: not
    // saved). Without editors the chooser lists the devices alone.
    void setHardwareChooser(const BackendEditors *editors, SavedChoices *store);
    // Shows the status as it is now (nothing is redrawn when it is unchanged).
    void refresh();

    // The status's height at the strip's `width`: whole, or at most `lines` lines of it in sight
    // (the rest scrolls).
    int statusHeight(int width, int lines = 0) const;
    // The most of `height` the status can use at `width` showing whole lines only.
    int statusHeightWithin(int width, int height) const;
    // The strip's height with its status `status` high, and that height given to the status.
    int heightWith(int status) const;
    void setStatusHeight(int height);

    QLabel *lblPortStatus = nullptr;
    ScrollPane *statusArea = nullptr;
    QPushButton *cmdTryAgain = nullptr;
    QPushButton *cmdHardware = nullptr;

signals:
    // The address was tried again, or other hardware was chosen for it.
    void choiceChanged();

private:
    void cmdTryAgain_Click();
    void cmdHardware_Click();
    int buttonsHeight() const;
    int chromeHeight() const;

    Bus &m_bus;
    PortChooser &m_chooser;
    const BackendEditors *m_editors = nullptr;
    SavedChoices *m_store = nullptr;
    std::string m_status;
};
