// The control panel: register editors, chain and port settings, blink phase, commands.
#pragma once

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <string_view>

class Bus;
class ClickableLabel;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

class FormMain : public QWidget
{
    Q_OBJECT
public:
    // Every command writes through `bus`, and the load gives its settings their start values; it
    // must outlive the panel.
    explicit FormMain(Bus &bus, QWidget *parent = nullptr);
    ~FormMain() override;

    // Controls, named as the layout names them; tests and the other windows reach them here.
    QPushButton *cmdExit = nullptr;
    QPushButton *cmdAbout = nullptr;
    QGroupBox *fraBlink = nullptr;
    QLabel *lblBlinkPhase = nullptr;
    ClickableLabel *lblLoad = nullptr;

    // Chip type, chain and port.
    QGroupBox *fraSPIorI2C = nullptr;
    QRadioButton *optKLD7140 = nullptr;
    QRadioButton *optKLD7141 = nullptr;
    QGroupBox *fraCascade = nullptr;
    QLabel *lblCurrentDriver = nullptr;
    QScrollBar *hsbCurrentDriver = nullptr;
    QCheckBox *chkGlobalWrite = nullptr;
    QLabel *lblDrivers = nullptr;
    QScrollBar *hsbDrivers = nullptr;
    QCheckBox *chkAutoInc = nullptr;
    QGroupBox *fraPortAddress = nullptr;
    QRadioButton *optLPT1 = nullptr;
    QRadioButton *optLPT2 = nullptr;

    // Register table: column heads.
    QLabel *lblregisters = nullptr;
    QLabel *lblHex = nullptr;
    QLabel *lblBinary = nullptr;
    QLabel *lblAddress = nullptr;
    QLabel *Label3 = nullptr;

    // Digit rows.
    QLabel *lblDigit0 = nullptr, *lblDigit1 = nullptr, *lblDigit2 = nullptr, *lblDigit3 = nullptr;
    QLineEdit *txtHexDigit0 = nullptr, *txtHexDigit1 = nullptr, *txtHexDigit2 = nullptr, *txtHexDigit3 = nullptr;
    QLineEdit *txtBinDigit0 = nullptr, *txtBinDigit1 = nullptr, *txtBinDigit2 = nullptr, *txtBinDigit3 = nullptr;
    QPushButton *cmdDigit0P0 = nullptr, *cmdDigit1P0 = nullptr, *cmdDigit2P0 = nullptr, *cmdDigit3P0 = nullptr;
    QPushButton *cmdDigit0P1 = nullptr, *cmdDigit1P1 = nullptr, *cmdDigit2P1 = nullptr, *cmdDigit3P1 = nullptr;
    QLabel *lblD0P0addrs = nullptr, *lblD1P0addrs = nullptr, *lblD2P0addrs = nullptr, *lblD3P0addrs = nullptr;
    QLabel *lblD0P1addrs = nullptr, *lblD1P1addrs = nullptr, *lblD2P1addrs = nullptr, *lblD3P1addrs = nullptr;

    // Intensity, scan limit, display test and configuration rows.
    QLabel *lblIntensity10 = nullptr;
    ClickableLabel *lblIntensityString10 = nullptr;
    QScrollBar *hsbIntensity0 = nullptr, *hsbIntensity1 = nullptr;
    QPushButton *cmdIntensity10 = nullptr;
    QLabel *lblDecodeAddrs = nullptr;
    QLabel *lblIntensity32 = nullptr;
    ClickableLabel *lblIntensityString32 = nullptr;
    QScrollBar *hsbIntensity2 = nullptr, *hsbIntensity3 = nullptr;
    QPushButton *cmdIntensity32 = nullptr;
    QLabel *lblIntensityAddrs = nullptr;
    QLabel *lblIntensity0 = nullptr, *lblIntensity1 = nullptr, *lblIntensity2 = nullptr, *lblIntensity3 = nullptr;
    QLabel *lblScan = nullptr;
    ClickableLabel *lblScanString = nullptr;
    QScrollBar *hsbScan = nullptr;
    QPushButton *cmdScan = nullptr;
    QLabel *lblScanAddrs = nullptr;
    QLabel *lblTest = nullptr;
    ClickableLabel *lblTestString = nullptr;
    QCheckBox *chkTest = nullptr;
    QPushButton *cmdTest = nullptr;
    QLabel *lblTestAddrs = nullptr;
    QLabel *lblconfig = nullptr;
    QLabel *lblHexConfig = nullptr;
    QLabel *lblBinConfig = nullptr;
    QPushButton *cmdConfig = nullptr;
    QLabel *lblConfigAddrs = nullptr;

    // Configuration flags.
    QGroupBox *fraConfig = nullptr;
    QGroupBox *fraR = nullptr, *fraT = nullptr, *fraBlinkEnable = nullptr, *fraBlinkRate = nullptr,
              *fraShutdown = nullptr;
    QRadioButton *optRset = nullptr, *optRclear = nullptr;
    QRadioButton *optTset = nullptr, *optTclear = nullptr;
    QRadioButton *optEset = nullptr, *optEclear = nullptr;
    QRadioButton *optBset = nullptr, *optBclear = nullptr;
    QRadioButton *optSset = nullptr, *optSclear = nullptr;
    QLabel *lblE = nullptr, *lblB = nullptr, *lblS = nullptr;
    QPushButton *cmdTestStream = nullptr;

    // Font commands.
    QPushButton *cmdSoftFonts = nullptr;
    QPushButton *cmdSendFonts = nullptr;
    QPushButton *cmdSendFontsAll = nullptr;

    // Panel fields.
    int16_t ScanMin = 0, ScanMax = 0, IntensityMax = 0, MaxDrivers = 0;
    bool GlobalWrite = false;
    std::string FontRegister;
    std::string Intensity10Hex, Intensity10Bits, Intensity32Hex, Intensity32Bits;
    std::string ScanHex, ScanBits, TestModeBits;

    // Start-up, exit and the blink poll.
    void cmdExit_Click();
    // One pass of the blink poll; the timer runs it every few milliseconds while the poll runs on
    // its own.
    void pollBlink();
    // Whether the poll runs on its own timer, every 10 ms (the port reads a BLINK input that may
    // change at any moment: on at first), or only when pollBlink() is called (the BLINK read is
    // the virtual chips', which changes only at a port write or a blink phase turn, and whoever
    // sees those calls).
    void setBlinkPolled(bool polled);
    bool blinkPolled() const { return m_blinkPolled; }
    const QTimer &blinkPollTimer() const { return m_blinkTimer; }

    // Chip type, chain and port.
    void optKLD7140_Click();
    void optKLD7141_Click();
    void hsbCurrentDriver_Change();
    void hsbDrivers_Change();
    void chkGlobalWrite_Click();
    // Advances the current driver after a single-driver command when auto-increment is on.
    void IncrementCurrentDriver();
    void optLPT1_Click();
    void optLPT2_Click();

    // Write commands.
    void cmdDigit0P0_Click();
    void cmdDigit1P0_Click();
    void cmdDigit2P0_Click();
    void cmdDigit3P0_Click();
    void cmdDigit0P1_Click();
    void cmdDigit1P1_Click();
    void cmdDigit2P1_Click();
    void cmdDigit3P1_Click();
    void cmdIntensity10_Click();
    void cmdIntensity32_Click();
    void cmdScan_Click();
    void cmdTest_Click();
    void cmdConfig_Click();

    // Digit editors.
    void txtHexDigit0_Change();
    void txtHexDigit1_Change();
    void txtHexDigit2_Change();
    void txtHexDigit3_Change();
    void txtHexDigit0_LostFocus();
    void txtHexDigit1_LostFocus();
    void txtHexDigit2_LostFocus();
    void txtHexDigit3_LostFocus();
    void txtBinDigit0_LostFocus();
    void txtBinDigit1_LostFocus();
    void txtBinDigit2_LostFocus();
    void txtBinDigit3_LostFocus();

    // Intensity, scan limit and display test.
    void hsbIntensity0_Change();
    void hsbIntensity0_Scroll();
    void hsbIntensity1_Change();
    void hsbIntensity1_Scroll();
    void hsbIntensity2_Change();
    void hsbIntensity2_Scroll();
    void hsbIntensity3_Change();
    void hsbIntensity3_Scroll();
    void lblIntensityString10_Click();
    void lblIntensityString32_Click();
    void hsbScan_Change();
    void hsbScan_Scroll();
    void lblScanString_Click();
    void chkTest_Click();
    void lblTestString_Click();

    // Configuration flags.
    void optRclear_Click();
    void optRset_Click();
    void optTclear_Click();
    void optTset_Click();
    void optEclear_Click();
    void optEset_Click();
    void optBclear_Click();
    void optBset_Click();
    void optSclear_Click();
    void optSset_Click();

    // Commands whose windows and uploads live elsewhere.
    void cmdSoftFonts_Click();
    void cmdSendFonts_Click();
    void cmdSendFontsAll_Click();
    void cmdAbout_Click();
    void cmdTestStream_Click();
    void lblLoad_Click();

signals:
    // The user picked a port option (the one already selected too): a request to use that port,
    // trying it again if it failed. Start-up's selection does not count.
    void portOptionChosen(int address);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
    void buildControls();
    void buildRegisterTable();
    void buildConfigFlags();
    void buildChainControls();
    void connectHandlers();
    void setFocusOrder();

    // One register write to the current driver (or all), then the auto-increment step.
    void writeCommand(std::string_view address, const std::string &data);
    std::string binaryDigitText(int digit) const;
    void hexDigitChange(int digit);
    void hexDigitLostFocus(int digit);
    void binDigitLostFocus(int digit);
    void setConfigFlag(int bit, bool set);
    void applyChainEnabling();
    void uploadFonts(const std::string &fontRegister, int16_t driver, bool global);

    Bus &m_bus;
    QLineEdit *m_hexDigit[4] = {};
    QLineEdit *m_binDigit[4] = {};
    void updateBlinkTimer();

    QTimer m_blinkTimer;
    bool m_blinkPolled = true;
    int m_busyListener = 0;
    bool m_loaded = false;
};
