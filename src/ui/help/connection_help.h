// The connections help window: instructions, the wiring diagram and the test stream buttons.
#pragma once

#include <QWidget>

struct BusState;
class ConnectorDiagram;
class ParagraphLabel;
class QLabel;
class QPushButton;

class Test_Help : public QWidget
{
    Q_OBJECT
public:
    // The Start and Stop buttons set TestStreamOn in `bus`.
    explicit Test_Help(BusState &bus, QWidget *parent = nullptr);

    QLabel *lblConnections = nullptr;
    ConnectorDiagram *picConnector = nullptr;
    ParagraphLabel *lblInstructions = nullptr;
    QPushButton *cmdStartTestNoOps = nullptr;
    QPushButton *cmdStopTestNoOps = nullptr;
    QPushButton *cmdExit = nullptr;

    void Form_Load();
    void cmdStartTestNoOps_Click();
    void cmdStopTestNoOps_Click();
    void cmdExit_Click();

    // The instruction text as the window stores it: four paragraphs joined by LF CR CR.
    static QString instructionText();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();

    BusState &m_bus;
};
