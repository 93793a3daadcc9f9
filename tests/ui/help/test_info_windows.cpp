// The font instructions and About windows: texts, places, keys and modal opening.
#include "support/gui_helpers.h"
#include "ui/common/forms.h"
#include "ui/common/ui_fonts.h"
#include "ui/help/about.h"
#include "ui/help/font_instruct.h"
#include "ui/help/paragraph_label.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Checks two help windows twice over: first as widgets built on the stack and measured while
// shown, then through their static showModal functions. The modal tests share one helper, which
// queues a key press before the window opens, because the opening call returns only once the
// window has closed. That helper reports what it saw as a list of words, so one comparison covers
// the window being active, the busy flag going on and off, and the close. Forms start afresh
// before each test, which keeps the busy flag of one test out of the next.
class TestInfoWindows : public QObject
{
    Q_OBJECT

    // Opens `open` modally with a timer that reports what was active and presses `key` there.
    template <typename Window>
    static QStringList openAndPress(void (*open)(QWidget *), QWidget *parent, Qt::Key key, int *result = nullptr)
    {
        QStringList seen;
        // The zero timer cannot fire until an event loop runs, and the next one is the modal
        // window's own loop inside the open call. The lambda may therefore refer to the local
        // list, which is still alive while that call blocks.
        QTimer::singleShot(0, [&seen, key, result] {
            auto *w = qobject_cast<Window *>(QApplication::activeModalWidget());
            seen << (w ? "open" : "none") << (Forms::busy() ? "busy" : "idle");
            if (!w)
                return;
            // The connection has to exist before the key is sent, since the key click closes the
            // window synchronously and finished is emitted during it.
            if (result)
                QObject::connect(w, &QDialog::finished, [result](int r) { *result = r; });
            QTest::keyClick(w, key);
        });
        open(parent);
        seen << (Forms::busy() ? "busy" : "idle") << (QApplication::activeModalWidget() ? "modal left" : "closed");
        return seen;
    }

private slots:
    void initTestCase() { registerFontSubstitutes(); }
    void init() { startFreshForms(); }

    void instructionText()
    {
        // The counts fit together: three separators, each one line feed and two carriage returns,
        // use up all 3 line feeds and all 6 returns, so no stray break is left elsewhere in the
        // text.
        const QString text = FontInstruct::instructionText();
        QCOMPARE(text.size(), 714);
        QCOMPARE(text.mid(418, 5), QString(" \n\r\rA"));
        QCOMPARE(text.count(QChar('\n')), 3);
        QCOMPARE(text.count(QChar('\r')), 6);
        QCOMPARE(text.count(ParagraphLabel::separator()), 3);
        QVERIFY(text.startsWith(
            "The fonts window shows the KLD7140 and KLD7141's 24 user definable font characters.\n\r\rClick"));
        QVERIFY(text.endsWith("in the same directory that this program was executed from."));
    }

    void fontInstructWindow()
    {
        FontInstruct w;
        w.show();
        QCOMPARE(w.windowTitle(), QString("Font instructions"));
        QCOMPARE(w.size(), QSize(477, 358));
        QCOMPARE(w.lblInstructions->storedText(), FontInstruct::instructionText());
        // On screen: paragraph breaks, never a control character.
        const QString shown = w.lblInstructions->text();
        QVERIFY(!shown.contains(QChar('\r')));
        // Each stored separator is shown as two line feeds. Three pairs make 6, and the next count
        // of 6 shows that there is no single line feed besides them.
        QCOMPARE(shown.count("\n\n"), 3);
        QCOMPARE(shown.count(QChar('\n')), 6);
        QVERIFY(w.lblInstructions->wordWrap());
        QCOMPARE(w.lblInstructions->font().family(), QString("Arial"));
        QCOMPARE(w.lblInstructions->font().pointSizeF(), 10.8);
        QCOMPARE(w.lblInstructions->geometry(), QRect(16, 8, 455, 305));
        QCOMPARE(w.cmdExit->text(), QString("E&xit"));
        QCOMPARE(w.cmdExit->geometry(), QRect(192, 328, 105, 25));
        // The whole text fits the label at its font.
        QVERIFY(w.lblInstructions->heightForWidth(w.lblInstructions->width()) <= w.lblInstructions->height());
        saveScreenshot(&w, "font-instructions");

        // The places are taken before resizing, then compared after growing and after asking for a
        // size smaller than the label itself, so the controls must stay put rather than follow the
        // window.
        const QRect label = w.lblInstructions->geometry(), exit = w.cmdExit->geometry();
        w.resize(900, 700);
        QCOMPARE(w.lblInstructions->geometry(), label);
        QCOMPARE(w.cmdExit->geometry(), exit);
        w.resize(200, 150);
        QCOMPARE(w.lblInstructions->geometry(), label);
    }

    void fontInstructModalEsc()
    {
        QWidget owner;
        QCOMPARE(openAndPress<FontInstruct>(&FontInstruct::showModal, &owner, Qt::Key_Escape),
                 (QStringList{"open", "busy", "idle", "closed"}));
    }

    void aboutWindow()
    {
        About w;
        w.show();
        QCOMPARE(w.windowTitle(), QString("About KLD7140 Test Bench"));
        QCOMPARE(w.size(), QSize(287, 136));
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(w.lblProgramTitle->text(), QString("KLD7140 and KLD7141 Test Bench v1.0"));
        QCOMPARE(w.lblProgramTitle->palette().color(QPalette::WindowText), QColor(255, 0, 255));
        QCOMPARE(w.lblProgramTitle->font().pointSizeF(), 9.6);
        QCOMPARE(w.lblWebsite->font().pointSizeF(), 9.6);
        // Points at what the package installs (the packaging check looks for the man page).
        QCOMPARE(w.lblWebsite->text(), QString("Manual page: man kld-testbench"));
        QVERIFY(w.lblCopyright->text().startsWith(QString("Copyright \u00A9")));
        QVERIFY(!w.imgLogo->pixmap().isNull());
        QCOMPARE(w.imgLogo->geometry(), QRect(80, 8, 113, 13));
        QCOMPARE(w.cmdOk->text(), QString("OK"));
        QCOMPARE(w.cmdOk->geometry(), QRect(112, 104, 65, 25));
        QVERIFY(w.cmdOk->isDefault());
        // Every text line shows whole, centred where it was placed, inside the window.
        const QList<std::pair<QLabel *, int>> lines{
            {w.lblWebsite, 136}, {w.lblProgramTitle, 144}, {w.lblCopyright, 142}};
        for (const auto &[label, centre] : lines) {
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
            QVERIFY2(w.rect().contains(label->geometry()), qPrintable(label->objectName()));
            // QRect::center rounds down, hence the one pixel of tolerance. A label as wide as the
            // 287-pixel window has its centre at 143, which is 7 away from 136, so full width is
            // accepted as the other valid place.
            QVERIFY2(qAbs(label->geometry().center().x() - centre) <= 1 || label->width() == w.width(),
                     qPrintable(label->objectName()));
            QCOMPARE(label->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        }
        saveScreenshot(&w, "about");
    }

    void aboutKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }
    void aboutKeys()
    {
        QFETCH(int, key);
        QWidget panel;
        panel.resize(400, 300);
        panel.show();
        // Starts at a value that is neither Accepted (1) nor Rejected (0), so a window that closes
        // without emitting finished cannot pass. Escape normally rejects a QDialog, which makes
        // the Accepted result below worth checking for both keys.
        int result = -1;
        QCOMPARE(openAndPress<About>(&About::showModal, &panel, Qt::Key(key), &result),
                 (QStringList{"open", "busy", "idle", "closed"}));
        QCOMPARE(result, int(QDialog::Accepted)); // both keys press OK
    }
};

int runInfoWindowTests(int argc, char **argv)
{
    TestInfoWindows tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_info_windows.moc"
