// GUI test helpers; screenshots go to $KLD_SCREENSHOT_DIR, which CTest points into the build tree.
#include "support/gui_helpers.h"
#include "ui/common/forms.h"

#include <QAbstractButton>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <memory>

namespace
{
// Holds the forms session that startFreshForms() replaces between tests. The other helpers work on
// widgets the caller owns: two show or photograph them, and two measure them and return their
// findings as text, so the test itself decides whether to fail.
std::unique_ptr<Forms::Session> g_session;
}

void startFreshForms()
{
    // The old session is destroyed before the new one is constructed; the assignment alone would
    // let both exist for a moment.
    g_session.reset();
    g_session = std::make_unique<Forms::Session>();
}

void saveScreenshot(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("KLD_SCREENSHOT_DIR", QDir::tempPath() + "/kld-screenshots");
    QDir().mkpath(dir);
    widget->grab().save(dir + "/" + name + ".png");
}

void showActivePanel(QWidget *panel)
{
    panel->show();
    panel->activateWindow();
    if (!QTest::qWaitForWindowActive(panel))
        qWarning("panel did not become active");
}

QString frameProblems(QWidget *window)
{
    QStringList problems;
    const QList<QGroupBox *> boxes = window->findChildren<QGroupBox *>();
    if (boxes.isEmpty())
        problems << QStringLiteral("no frame at all");
    for (QGroupBox *box : boxes) {
        const QString name = box->objectName().isEmpty() ? box->title() : box->objectName();
        const QFontMetrics metrics = box->fontMetrics();
        // Where the top line is drawn: the first pixel from the top, right of the caption, that is
        // not the window's background.
        const QImage image = box->grab().toImage();
        // The grabbed image is in device pixels while widget geometry is in logical ones, so each
        // lookup below is scaled: at ratio 2, logical (134, 7) is pixel (268, 14).
        const qreal ratio = image.devicePixelRatio();
        const int captionEnd = 8 + metrics.horizontalAdvance(box->title());
        // Halfway between the caption's end and the right edge, kept 8 pixels inside it. A box 200
        // wide with a 60-pixel caption gives captionEnd 68 and x 134.
        const int x = std::min(box->width() - 8, (captionEnd + box->width()) / 2);
        const QRgb background = box->palette().color(QPalette::Window).rgb();
        int line = 0;
        // If no pixel differs from the background, the loop stops at the box's height, so a
        // missing line is normally reported as one far from the caption's middle.
        while (line < box->height() && image.pixel(int(x * ratio), int(line * ratio)) == background)
            ++line;
        const int middle = metrics.height() / 2;
        // One pixel of difference is allowed, as the halved font height is rounded down.
        if (std::abs(line - middle) > 1)
            problems
                << QStringLiteral("%1: top line at y %2, the caption's middle at %3").arg(name).arg(line).arg(middle);
        // The line is two pixels deep (shadow and light); the caption ends above the controls too.
        for (QWidget *child : box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isWindow())
                continue;
            // With the line at y 7 and a font 15 high, a control must start at y 15 or lower: the
            // caption's height decides, not the line's end at 9.
            if (child->y() < line + 2 || child->y() < metrics.height())
                problems << QStringLiteral("%1: %2 at y %3 meets the top line (y %4) or the caption (%5 high)")
                                .arg(name, child->objectName())
                                .arg(child->y())
                                .arg(line)
                                .arg(metrics.height());
        }
    }
    return problems.join(QLatin1Char('\n'));
}

// Hidden widgets are skipped, and a child of a window not yet shown counts as hidden, so the
// window must be visible or the result is empty whatever the layout.
QStringList clippedTexts(QWidget *widget)
{
    QStringList out;
    for (QLabel *label : widget->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        // A word-wrapped label needs more height the narrower it is, so its need is taken at its
        // present width; sizeHint() assumes a width of its own choosing.
        const int needed =
            label->hasHeightForWidth() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        if (label->height() < needed)
            out << QString("%1 (%2 < %3 px)").arg(label->text().left(40)).arg(label->height()).arg(needed);
    }
    for (QAbstractButton *button : widget->findChildren<QAbstractButton *>())
        if (button->isVisible() && button->height() < button->minimumSizeHint().height())
            out << button->text();
    return out;
}
