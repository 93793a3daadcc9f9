// A word-wrapped label whose stored text separates paragraphs with LF CR CR.
#pragma once

#include <QLabel>

// Keeps the text exactly as stored and shows each LF CR CR as a paragraph break, so no control
// character ever reaches the screen.
class ParagraphLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ParagraphLabel(QWidget *parent = nullptr);

    // LF, CR, CR.
    static QString separator() { return QStringLiteral("\n\r\r"); }

    void setStoredText(const QString &text);
    QString storedText() const { return m_stored; }

private:
    QString m_stored;
};
