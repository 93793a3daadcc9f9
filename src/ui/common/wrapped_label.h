// A word-wrapped label whose width never follows its text: a word too long for it is shortened (or broken), the whole text in its tooltip.
#pragma once

#include <QLabel>
#include <QStringList>

#include <array>

// `quantity` ("3.7 s", "1 min 05 s", "24 MHz") kept on one line where a label wraps: its spaces
// made no-break.
inline QString keptTogether(QString quantity) { return quantity.replace(QLatin1Char(' '), QChar::Nbsp); }

// Long texts (a file or device path, an adapter's name) wrap at spaces only — never inside a word,
// so "/dev/gpiochip0" is never cut after its "/" as a plain wrapped label would cut it; a word
// wider than the label is drawn shortened in its middle ("…"), so both of its ends stay in sight,
// and hovering shows the whole text — or, where every character must stay in sight (a remedy
// naming a file), broken across lines, after a "/", "-", "_" or "." where one falls in the line.
// text() is always the whole text. The least width the label asks for is a few characters,
// whatever the text, so a long text never widens its window. A no-break space (U+00A0) keeps
// what it joins on one line ("3.7 s").
class WrappedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit WrappedLabel(const QString &text = {}, QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    // Words too wide for the label broken across lines instead of shortened (false at first).
    void setBreakLongWords(bool on);

    // The text as drawn at the label's width: the whole text when every word fits; else with each
    // word too wide shortened, or (breaking long words) with its pieces on lines of their own.
    QString shownText() const;
    // The lines it is drawn in at its width.
    QStringList shownLines() const { return lines(width()); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The text for a label `width` wide, each word too wide shortened in its middle.
    QString fitted(int width) const;
    // That text broken into lines at spaces (and at its own line breaks) to fit `width`; the
    // breaking of the last few widths asked is kept, as layouts ask the same widths again and
    // again (a window fitting its height to its parts asks each label many times).
    QStringList lines(int width) const;
    QStringList breakLines(int width) const;
    int insideWidth(int width) const;

    bool m_breakLongWords = false;
    struct Broken {
        int inside = -1;
        QString text;
        QStringList lines;
    };
    mutable std::array<Broken, 4> m_broken;
    mutable size_t m_nextBroken = 0;
};
