// The About window: logo, home line, program title, copyright line and OK.
#include "ui/help/about.h"

#include "ui/common/app_icon.h"
#include "ui/common/forms.h"
#include "ui/common/twips.h"
#include "ui/common/ui_fonts.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace
{
// What a package user has: the manual page installed with the program.
const QString kHomeLine = QStringLiteral("Manual page: man kld-testbench");
const QString kCopyright = QStringLiteral("Copyright \u00A9 2026 the kld-testbench developers");

// The icon's lit dot matrix followed by the program's short name, drawn to the logo's size.
QPixmap drawLogo(QSize size)
{
    QPixmap logo(size);
    // A new pixmap's contents are undefined, so it is cleared first; transparent lets the window's
    // background show around the icon and text.
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.drawPixmap(0, 0, appIcon().pixmap(size.height(), size.height()));
    QFont font = uiFont("Arial", 7.5, true);
    // Replaces the point size given to uiFont, tying the text to the logo's height. A logo of 113
    // by 13 pixels gets an 11-pixel font, a 13-pixel square icon, and text starting at x = 17 in
    // the remaining 96 pixels.
    font.setPixelSize(size.height() - 2);
    p.setFont(font);
    p.setPen(QColor(200, 0, 0));
    p.drawText(QRect(size.height() + 4, 0, size.width() - size.height() - 4, size.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("KLD TEST BENCH"));
    return logo;
}

// A centred label sized to fit its text: never narrower than its place, widened about its centre.
void fitLabel(QLabel *label, const QRect &place, int clientWidth)
{
    // The hint depends on the font and text, so both must be set before this function is called.
    const QSize hint = label->sizeHint();
    const int width = std::min(std::max(place.width(), hint.width()), clientWidth);
    const int height = std::max(place.height(), hint.height());
    // Capping width at clientWidth keeps the upper bound from going below 0, which std::clamp
    // requires. For a place at x = 100, 200 wide, a hint of 260 and a client width of 400, the
    // centre is 199, so left is 199 - 130 = 69.
    const int left = std::clamp(place.center().x() - width / 2, 0, clientWidth - width);
    label->setGeometry(left, place.top(), width, height);
}
} // namespace

About::About(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("About");
    setWindowTitle(QStringLiteral("About KLD7140 Test Bench"));
    setModal(true);
    setFixedSize(twipsSize(4308, 2040));
    // Read after setFixedSize, so the labels are fitted to the final width.
    const int clientWidth = width();

    imgLogo = new QLabel(this);
    imgLogo->setObjectName("imgLogo");
    imgLogo->setGeometry(twipsRect(1200, 120, 1692, 192));
    // The geometry is set first because the logo is drawn to the label's current size.
    imgLogo->setPixmap(drawLogo(imgLogo->size()));

    const auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    lblWebsite = label("lblWebsite", kHomeLine);
    lblWebsite->setFont(uiFont("MS Sans Serif", 9.6));
    fitLabel(lblWebsite, twipsRect(960, 360, 2172, 240), clientWidth);

    lblProgramTitle = label("lblProgramTitle", QStringLiteral("KLD7140 and KLD7141 Test Bench v1.0"));
    lblProgramTitle->setFont(uiFont("MS Sans Serif", 9.6));
    QPalette magenta = lblProgramTitle->palette();
    magenta.setColor(QPalette::WindowText, QColor(255, 0, 255));
    lblProgramTitle->setPalette(magenta);
    fitLabel(lblProgramTitle, twipsRect(120, 720, 4092, 240), clientWidth);

    lblCopyright = label("lblCopyright", kCopyright);
    lblCopyright->setFont(uiFont("MS Sans Serif", 7.8));
    fitLabel(lblCopyright, twipsRect(120, 1200, 4044, 192), clientWidth);

    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setObjectName("cmdOk");
    cmdOk->setGeometry(twipsRect(1680, 1560, 972, 372));
    cmdOk->setDefault(true);
    connect(cmdOk, &QPushButton::clicked, this, &About::cmdOk_Click);

    if (parent) {
        // Uses the parent's top-level window, so a child widget passed as parent still centres the
        // dialog on the whole window. With no parent, no position is set here.
        const QRect area = parent->window()->frameGeometry();
        move(area.center() - rect().center());
    }
}

void About::cmdOk_Click() { QDialog::accept(); }

// Esc and the title bar's close button both reach reject() in a QDialog, so every way out runs the
// OK handler. That handler calls accept(), not reject(), so the two cannot call each other in a
// loop.
void About::reject() { cmdOk->click(); }

void About::showModal(QWidget *parent)
{
    // Declared before the window, so it is destroyed after it and stays in force for the whole
    // modal loop.
    Forms::BusyScope busy;
    About window(parent);
    Forms::add(&window);
    window.exec();
}
