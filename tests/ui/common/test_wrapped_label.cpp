// The wrapped label's lines at a width: words never cut, a word too wide shortened or broken, and the lines following a new text, font or margin at a width asked before.
#include "ui/common/wrapped_label.h"

#include <QtTest>

class TestWrappedLabel : public QObject
{
    Q_OBJECT

    // The width of `characters` average characters inside the label's margins.
    static int widthFor(const WrappedLabel &label, int characters)
    {
        return label.fontMetrics().averageCharWidth() * characters + 2 * label.margin() + label.contentsMargins().left()
               + label.contentsMargins().right();
    }
    static int lineCount(const WrappedLabel &label, int width)
    {
        return label.heightForWidth(width) / label.fontMetrics().lineSpacing();
    }

private slots:
    // Asked again at the same width, the label answers for what it holds now: its text, its font
    // and its margin, whatever it answered before.
    void linesFollowWhatChanged()
    {
        WrappedLabel label(QStringLiteral("one two"));
        label.resize(600, 100);
        const int width = widthFor(label, 40);
        QCOMPARE(lineCount(label, width), 1);

        label.setText(QStringLiteral("one two three four five six seven eight nine ten eleven twelve"));
        const int many = lineCount(label, width);
        QVERIFY2(many >= 2, qPrintable(QString::number(many)));
        label.setText(QStringLiteral("one two"));
        QCOMPARE(lineCount(label, width), 1);

        label.setText(QStringLiteral("one two three four five"));
        QCOMPARE(lineCount(label, width), 1);
        QFont larger = label.font();
        larger.setPointSizeF(larger.pointSizeF() * 3);
        label.setFont(larger);
        QVERIFY2(label.heightForWidth(width) > 2 * label.fontMetrics().lineSpacing() - 1,
                 qPrintable(label.shownLines().join('|')));

        label.setFont(QFont());
        QCOMPARE(lineCount(label, width), 1);
        label.setMargin(width / 3);
        QVERIFY2(label.heightForWidth(width) >= 2 * label.fontMetrics().lineSpacing() + 2 * label.margin(),
                 qPrintable(QString::number(label.heightForWidth(width))));
    }

    // A word wider than the label is drawn shortened in its middle, or with breaking on, broken
    // across lines; switching between the two changes the lines at once.
    void longWordShortenedOrBroken()
    {
        const QString path = QStringLiteral("/dev/") + QString(60, QLatin1Char('p')) + QStringLiteral("/parport0");
        WrappedLabel label(path);
        label.resize(widthFor(label, 20), 100);
        QCOMPARE(label.shownLines().size(), 1);
        QVERIFY2(label.shownText().contains(QChar(0x2026)), qPrintable(label.shownText()));
        label.setBreakLongWords(true);
        QVERIFY2(label.shownLines().size() >= 3, qPrintable(label.shownLines().join('|')));
        QCOMPARE(label.shownLines().join(QString()), path);
        label.setBreakLongWords(false);
        QCOMPARE(label.shownLines().size(), 1);
    }
};

QTEST_MAIN(TestWrappedLabel)

#include "test_wrapped_label.moc"
