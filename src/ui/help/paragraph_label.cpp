// Paragraph label: stored text in, displayable paragraphs out.
#include "ui/help/paragraph_label.h"

ParagraphLabel::ParagraphLabel(QWidget *parent) : QLabel(parent)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void ParagraphLabel::setStoredText(const QString &text)
{
    m_stored = text;
    QString shown = text;
    shown.replace(separator(), QStringLiteral("\n\n"));
    // A CR or LF outside a separator is still only a line break on screen.
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setText(shown);
}
