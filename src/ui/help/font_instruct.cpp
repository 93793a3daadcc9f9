// Font instructions: the fixed text in a wrapped label, and Exit.
#include "ui/help/font_instruct.h"

#include "ui/common/app_icon.h"
#include "ui/common/forms.h"
#include "ui/common/twips.h"
#include "ui/common/ui_fonts.h"
#include "ui/help/paragraph_label.h"

#include <QPushButton>

// Runs a modal window holding a wrapped label and a button, both placed in twips. showModal makes
// the window on the stack and blocks in exec until it closes. The constructor creates the label
// and the button before Form_Load fills the label from instructionText. Closing runs as a chain:
// reject clicks cmdExit, its clicked signal reaches cmdExit_Click, and that ends the dialog.
FontInstruct::FontInstruct(QWidget *over)
    : QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                           | Qt::WindowCloseButtonHint)
{
    // No parent: an ordinary window with its own task bar entry, modal over the whole program.
    setObjectName("FontInstruct");
    setWindowTitle(QStringLiteral("Font instructions"));
    setWindowIcon(appIcon());
    setWindowModality(Qt::ApplicationModal);
    resize(twipsSize(7152, 5376));

    lblInstructions = new ParagraphLabel(this);
    lblInstructions->setObjectName("lblInstructions");
    lblInstructions->setGeometry(twipsRect(240, 120, 6828, 4572));
    lblInstructions->setFont(uiFont("Arial", 10.8));
    lblInstructions->setAutoFillBackground(true);
    QPalette colours = lblInstructions->palette();
    // The system's border face behind the system's window text.
    colours.setColor(QPalette::Window, colours.color(QPalette::Active, QPalette::Button));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::Active, QPalette::WindowText));
    lblInstructions->setPalette(colours);

    cmdExit = new QPushButton(QStringLiteral("E&xit"), this);
    cmdExit->setObjectName("cmdExit");
    cmdExit->setGeometry(twipsRect(2880, 4920, 1572, 372));
    connect(cmdExit, &QPushButton::clicked, this, &FontInstruct::cmdExit_Click);

    // Without `over` no position is set here. rect() starts at 0,0, so subtracting its centre
    // turns the centre of the other window's frame into a top-left corner for this one.
    if (over) {
        const QRect area = over->window()->frameGeometry();
        move(area.center() - rect().center());
    }
    Form_Load();
}

QString FontInstruct::instructionText()
{
    const QString paragraphs[] = {
        QStringLiteral("The fonts window shows the KLD7140 and KLD7141's 24 user definable font characters."),
        QStringLiteral("Click a pixel to toggle it between lit (red) and unlit (grey)."),
        QStringLiteral("The font data can be read from and written to a text file by pressing the Read or Write "
                       "buttons. The data format comprises 5 bytes of data for each font character stored in "
                       "binary, in the correct order to send to the KLD7140 and KLD7141's user defined font "
                       "registers. "),
        QStringLiteral("A Write action will write all 24 fonts, over-writing the file if it already exists. A Read "
                       "action will read the file, and update the fonts on the display from the font(s) in the "
                       "file. The fonts file is always read from and written to in the same directory that this "
                       "program was executed from."),
    };
    QString text = paragraphs[0];
    // The separator goes in front of paragraphs 1 to 3, so four paragraphs get three separators
    // and none trails. The bound must match the array's length.
    for (int i = 1; i < 4; ++i)
        text += ParagraphLabel::separator() + paragraphs[i];
    return text;
}

void FontInstruct::Form_Load() { lblInstructions->setStoredText(instructionText()); }

// The base class is named because a plain reject() would call the override below, which clicks the
// button and lands here again.
void FontInstruct::cmdExit_Click() { QDialog::reject(); }

// QDialog sends Escape and the title bar's close button here, so both leave by the same path as
// Exit.
void FontInstruct::reject() { cmdExit->click(); }

void FontInstruct::showModal(QWidget *over)
{
    Forms::BusyScope busy;
    FontInstruct window(over);
    Forms::add(&window);
    window.exec();
}
