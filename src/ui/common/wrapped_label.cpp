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

namespace
{
// `word` in pieces no wider than `inside`, each ending after a "/", "-", "_" or "." where one
// falls in the later half of the piece, else where the width runs out.
QStringList brokenWord(const QString &word, const QFontMetrics &fm, int inside)
{
    QStringList pieces;
    QString rest = word;
    while (fm.horizontalAdvance(rest) > inside && rest.size() > 1) {
        qsizetype fit = 1;
        while (fit < rest.size() && fm.horizontalAdvance(rest.left(fit + 1)) <= inside)
            ++fit;
        qsizetype cut = fit;
        for (qsizetype i = fit; i > fit / 2; --i)
            if (QStringLiteral("/-_.").contains(rest.at(i - 1))) {
                cut = i;
                break;
            }
        pieces << rest.left(cut);
        rest = rest.mid(cut);
    }
    pieces << rest;
    return pieces;
}
} // namespace

QString WrappedLabel::shownText() const
{
    if (!m_breakLongWords)
        return fitted(width());
    // The line breaks a broken word needs, and only those.
    const QFontMetrics fm(font());
    const int inside = std::max(1, insideWidth(width()));
    QString shown;
    for (const QString &word : text().split(QLatin1Char(' '))) {
        if (!shown.isEmpty())
            shown += QLatin1Char(' ');
        QStringList pieces;
        for (const QString &part : word.split(QLatin1Char('\n')))
            pieces << (fm.horizontalAdvance(part) > inside ? brokenWord(part, fm, inside).join(QLatin1Char('\n'))
                                                           : part);
        shown += pieces.join(QLatin1Char('\n'));
    }
    return shown;
}

void WrappedLabel::setBreakLongWords(bool on)
{
    m_broken = {};
    m_breakLongWords = on;
    updateGeometry();
    update();
}

QString WrappedLabel::fitted(int width) const
{
    const QString whole = text();
    if (m_breakLongWords)
        return whole;
    const QFontMetrics fm(font());
    const int inside = std::max(1, insideWidth(width));
    // Spaces and line breaks stay as they are; only the words between them are measured (a
    // no-break space belongs to its word).
    static const QRegularExpression word(QStringLiteral("[^ \\n]+"));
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
    // Kept by the width inside the margins, which is all the breaking depends on besides the
    // text and the font; the text is compared rather than watched, as QLabel::setText is not
    // virtual.
    const int inside = insideWidth(width);
    for (const Broken &b : m_broken)
        if (b.inside == inside && b.text == text())
            return b.lines;
    Broken &b = m_broken[m_nextBroken];
    m_nextBroken = (m_nextBroken + 1) % m_broken.size();
    b = {inside, text(), breakLines(width)};
    return b.lines;
}

QStringList WrappedLabel::breakLines(int width) const
{
    const QFontMetrics fm(font());
    const int inside = std::max(1, insideWidth(width));
    QStringList out;
    for (const QString &paragraph : fitted(width).split(QLatin1Char('\n'))) {
        QString line;
        for (const QString &whole : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList pieces = m_breakLongWords && fm.horizontalAdvance(whole) > inside
                                           ? brokenWord(whole, fm, inside)
                                           : QStringList{whole};
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                const QString &word = pieces[i];
                // A broken word's pieces follow one another on lines of their own.
                const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
                if (!line.isEmpty() && (i > 0 || fm.horizontalAdvance(longer) > inside)) {
                    out << line;
                    line = word;
                } else {
                    line = longer;
                }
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
    // The lines kept were broken in the font of before.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_broken = {};
    // Hovering a shortened text shows all of it (unless the label has a tooltip of its own).
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && fitted(width()) != text()) {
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
