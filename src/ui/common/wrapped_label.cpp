// Fitting long words of a wrapped label to its width, and showing the whole text on hover.
#include "ui/common/wrapped_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QToolTip>

namespace
{
constexpr int kLeastCharacters = 12; // the least width asked for, in average characters
}

WrappedLabel::WrappedLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setWordWrap(true);
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Preferred);
    setSizePolicy(policy);
}

int WrappedLabel::insideWidth(int width) const
{
    const QMargins m = contentsMargins();
    return width - m.left() - m.right() - 2 * margin();
}

QString WrappedLabel::fitted(int width) const
{
    const QString whole = text();
    const QFontMetrics fm(font());
    const int inside = std::max(1, insideWidth(width));
    // Spaces and line breaks stay as they are; only the words between them are measured.
    static const QRegularExpression word(QStringLiteral("\\S+"));
    QString shown;
    qsizetype done = 0;
    for (auto it = word.globalMatch(whole); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (fm.horizontalAdvance(m.captured()) <= inside)
            continue;
        shown += whole.mid(done, m.capturedStart() - done);
        shown += fm.elidedText(m.captured(), Qt::ElideMiddle, inside);
        done = m.capturedEnd();
    }
    if (done == 0)
        return whole;
    return shown + whole.mid(done);
}

QSize WrappedLabel::minimumSizeHint() const
{
    const int least = fontMetrics().averageCharWidth() * kLeastCharacters + width() - insideWidth(width());
    return {least, QLabel::minimumSizeHint().height()};
}

QSize WrappedLabel::sizeHint() const
{
    // The width is whatever the layout gives; only the height follows the text.
    const int least = minimumSizeHint().width();
    return {least, heightForWidth(least)};
}

int WrappedLabel::heightForWidth(int width) const
{
    const QString shown = fitted(width);
    if (shown == text())
        return QLabel::heightForWidth(width);
    const QMargins m = contentsMargins();
    const QRect lines = fontMetrics().boundingRect(QRect(0, 0, std::max(1, insideWidth(width)), 1 << 20),
                                                   int(alignment()) | Qt::TextWordWrap, shown);
    return lines.height() + m.top() + m.bottom() + 2 * margin();
}

bool WrappedLabel::event(QEvent *event)
{
    // Hovering a shortened text shows all of it (unless the label has a tooltip of its own).
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && shownText() != text()) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

void WrappedLabel::paintEvent(QPaintEvent *event)
{
    const QString shown = shownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    drawFrame(&p);
    const QRect inside = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&p, inside, int(alignment()) | Qt::TextWordWrap, palette(), isEnabled(), shown,
                          foregroundRole());
}
