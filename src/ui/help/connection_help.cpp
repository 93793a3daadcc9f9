// The help window's controls and handlers; the stream itself runs in RunTestStream.
#include "ui/help/connection_help.h"

#include "core/bus/bus_state.h"
#include "ui/common/forms.h"
#include "ui/common/twips.h"
#include "ui/common/ui_fonts.h"
#include "ui/help/connector_diagram.h"
#include "ui/help/paragraph_label.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

namespace
{

// Qt has no active-border role; the window colour of the active palette is the system colour
// nearest to it (the two are the same grey in the classic desktop scheme).
void paintActiveBorderBackground(QWidget *w)
{
    QPalette p = w->palette();
    // Without a colour group, setColor writes the active colour into all groups, so the background
    // does not change when the window loses focus.
    p.setColor(QPalette::Window, p.color(QPalette::Active, QPalette::Window));
    w->setPalette(p);
    // A child widget does not normally paint its own background; without this the palette colour
    // would not be filled in.
    w->setAutoFillBackground(true);
}

} // namespace

// Keeps a reference to `bus`, not a copy, so the BusState must outlive this window: the handlers
// and closeEvent write to it.
Test_Help::Test_Help(BusState &bus, QWidget *parent)
    // A tool window: not in the task bar; without a parent it can go behind the panel.
    : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      m_bus(bus)
{
    setObjectName("Test_Help");
    setWindowTitle(QStringLiteral("KLD7140 and KLD7141 Utility Instructions and Test Stream facility"));
    setFixedSize(twipsSize(12732, 6312));
    buildControls();
    Forms::add(this);
    // Must follow buildControls(), which creates the label that Form_Load fills.
    Form_Load();
}

QString Test_Help::instructionText()
{
    // Static, so the paragraphs are built on the first call and reused; the joined text is made
    // anew each time.
    static const QString paragraphs[] = {
        QStringLiteral(
            "This utility uses the PC parallel port (LPT1 or LPT2) data and control lines to control KLD7140 "
            "and/or KLD7141 5x7 matrix LED drivers. The port can be standard, ECP, or EPP type. The utility "
            "will drive the KLD7140's SPI serial interface as well as the KLD7141's I²C interface. Up to 16 "
            "cascaded KLD7140s and up to 16 KLD7141s may be operated at once. Different control lines are "
            "used for the SPI and I²C interfaces, so it is possible to drive both types of device at once."),
        QStringLiteral("The generic connection diagram is shown at the left. V+ is the supply to the LED driver(s), "
                       "which can be 2.7V to 5.5V. The blink input may be directly connected to one or more of the "
                       "KLD7140 and/or KLD7141 open drain blink outputs."),
        QStringLiteral(
            "A font design function is included. This allows the user to design the 24 user-definable fonts, "
            "upload the font patterns to the LED drivers, and save the font patterns to disk for embedding "
            "in other software."),
        QStringLiteral("The Test button below sends repeated groups of No-Op command to either the SPI connection (if "
                       "the KLD7140 has been selected) or the I²C connection (if the KLD7141 has been selected). The "
                       "test facility allows the interface connections to be checked out. The test sequence will not "
                       "affect any of the register settings of a correctly connected driver and so can be used safely "
                       "at any time."),
    };
    QString text = paragraphs[0];
    // Starts at 1 because paragraph 0 is already in the text, so separators fall only between
    // paragraphs: three for four. The bound must follow the array's length when a paragraph is
    // added or removed.
    for (int i = 1; i < 4; ++i)
        text += ParagraphLabel::separator() + paragraphs[i];
    return text;
}

void Test_Help::buildControls()
{
    lblConnections = new QLabel(QStringLiteral("Parallel Port Connections"), this);
    lblConnections->setObjectName("lblConnections");
    QFont heading = uiFont("Arial", 10.2, true);
    heading.setUnderline(true);
    lblConnections->setFont(heading);
    lblConnections->setGeometry(twipsRect(120, 120, 2652, 252));

    picConnector = new ConnectorDiagram(this);
    picConnector->setObjectName("picConnector");
    picConnector->setGeometry(twipsRect(120, 480, 6960, 5652));
    // The diagram paints only its lines, shapes and text, so the ground behind them comes from
    // this fill.
    paintActiveBorderBackground(picConnector);

    lblInstructions = new ParagraphLabel(this);
    lblInstructions->setObjectName("lblInstructions");
    lblInstructions->setFont(uiFont("Arial", 9));
    lblInstructions->setGeometry(twipsRect(7200, 240, 5508, 5532));
    paintActiveBorderBackground(lblInstructions);

    cmdStartTestNoOps = new QPushButton(QStringLiteral("Start test stream"), this);
    cmdStartTestNoOps->setObjectName("cmdStartTestNoOps");
    cmdStartTestNoOps->setGeometry(twipsRect(7080, 5880, 1692, 372));
    connect(cmdStartTestNoOps, &QPushButton::clicked, this, &Test_Help::cmdStartTestNoOps_Click);

    cmdStopTestNoOps = new QPushButton(QStringLiteral("Stop test stream"), this);
    cmdStopTestNoOps->setObjectName("cmdStopTestNoOps");
    cmdStopTestNoOps->setGeometry(twipsRect(9120, 5880, 1572, 372));
    // Start and Stop are enabled in turn, never both: the window opens with Start available, and
    // each handler swaps the two.
    cmdStopTestNoOps->setEnabled(false);
    connect(cmdStopTestNoOps, &QPushButton::clicked, this, &Test_Help::cmdStopTestNoOps_Click);

    cmdExit = new QPushButton(QStringLiteral("E&xit"), this);
    cmdExit->setObjectName("cmdExit");
    cmdExit->setGeometry(twipsRect(11040, 5880, 1572, 372));
    connect(cmdExit, &QPushButton::clicked, this, &Test_Help::cmdExit_Click);
    // Exit is the cancel button: Esc presses it.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Goes through the button's click rather than calling the handler, so Esc follows the same
    // path as the mouse.
    connect(esc, &QShortcut::activated, cmdExit, &QPushButton::click);

    // Push buttons outside a QDialog are not auto-default, and Enter would then do nothing on a
    // focused one. With this set, Enter presses the button that has the focus.
    for (QPushButton *b : {cmdStartTestNoOps, cmdStopTestNoOps, cmdExit})
        b->setAutoDefault(true);
}

// The text goes in through setStoredText because it carries the separators of ParagraphLabel, the
// class that also defines them.
void Test_Help::Form_Load() { lblInstructions->setStoredText(instructionText()); }

void Test_Help::cmdStartTestNoOps_Click()
{
    // Starting only raises a flag in the shared bus state; nothing is sent from this handler, so
    // it returns at once and the window stays responsive to Stop.
    m_bus.TestStreamOn = true;
    cmdStartTestNoOps->setEnabled(false);
    cmdStopTestNoOps->setEnabled(true);
}

void Test_Help::cmdStopTestNoOps_Click()
{
    // Lowering the flag is a request: this handler does not wait for the code running the stream
    // to notice it.
    m_bus.TestStreamOn = false;
    cmdStopTestNoOps->setEnabled(false);
    cmdStartTestNoOps->setEnabled(true);
}

void Test_Help::cmdExit_Click()
{
    // close() leads to closeEvent, which clears the flag again. Clearing it twice does no harm,
    // and here it is down before closing begins.
    m_bus.TestStreamOn = false;
    close();
}

void Test_Help::closeEvent(QCloseEvent *event)
{
    // However the window closes, the stream stops with it.
    m_bus.TestStreamOn = false;
    // Accepting lets the close go ahead; it is never refused, even if the stream was running.
    event->accept();
}
