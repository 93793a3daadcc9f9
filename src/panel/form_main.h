// The control panel: register editors, chain and port settings, blink phase, commands.
#pragma once

#include <QTimer>
#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;
struct PortChoice;

class FormMain : public QWidget {
    Q_OBJECT
public:
    explicit FormMain(QWidget *parent = nullptr);
    ~FormMain() override;

    // Controls, named as the layout names them; tests reach them through these members.
    QPushButton *cmdExit = nullptr;
    QGroupBox *fraBlink = nullptr;
    QLabel *lblBlinkPhase = nullptr;

    // Panel fields.
    int16_t ScanMin = 0, ScanMax = 0, IntensityMax = 0, MaxDrivers = 0;
    bool GlobalWrite = false;
    std::string FontRegister;

    void cmdExit_Click();
    // One pass of the blink poll; the timer runs it every few milliseconds.
    void pollBlink();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load();
    void buildControls();
    void showPortNotice(const PortChoice &choice);

    QTimer m_blinkTimer;
    bool m_loaded = false;
};
