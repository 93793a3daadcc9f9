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

QStringList WrappedLabel::lines(int width) const
{
    const QFontMetrics fm(font());
    const int inside = std::max(1, insideWidth(width));
    QStringList out;
    for (const QString &paragraph : fitted(width).split(QLatin1Char('\n'))) {
        QString line;
        for (const QString &word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && fm.horizontalAdvance(longer) > inside) {
                out << line;
                line = word;
            } else {
                line = longer;
            }
        }
        out << line;
    }
    return out;
}

int WrappedLabel::heightForWidth(int width) const
{
    if (text().isEmpty())
        return QLabel::heightForWidth(width);
    const QMargins m = contentsMargins();
    return int(lines(width).size()) * fontMetrics().lineSpacing() + m.top() + m.bottom() + 2 * margin();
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

void WrappedLabel::paintEvent(QPaintEvent *)
{
    // Drawn line by line as lines() breaks it: Qt's own wrapping would also break after a "/" or
    // a "-" inside a word. (A selection made with the mouse still copies the whole text.)
    QPainter p(this);
    drawFrame(&p);
    const QRect inside = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int spacing = fontMetrics().lineSpacing();
    const QStringList shown = shownLines();
    const int free = inside.height() - int(shown.size()) * spacing;
    const int top = alignment() & Qt::AlignBottom ? free : alignment() & Qt::AlignVCenter ? free / 2 : 0;
    QRect line(inside.left(), inside.top() + std::max(0, top), inside.width(), spacing);
    const int horizontal = int(alignment() & Qt::AlignHorizontal_Mask);
    for (const QString &text : shown) {
        style()->drawItemText(&p, line, horizontal | Qt::AlignTop | Qt::TextSingleLine, palette(), isEnabled(), text,
                              foregroundRole());
        line.translate(0, spacing);
    }
}
