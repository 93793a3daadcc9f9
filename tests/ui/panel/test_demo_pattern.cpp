// The hidden corner that sends the demonstration pattern: where it is, and that the pattern leaves the panel and the bus settings alone.
#include "core/bus/bus.h"
#include "support/gui_helpers.h"
#include "support/port_recorder.h"
#include "ui/common/clickable_label.h"
#include "ui/common/forms.h"
#include "ui/common/twips.h"
#include "ui/panel/form_main.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QtTest>

#include <memory>

namespace
{

// What every control of a window shows, to prove that a command changed nothing on it.
QStringList controlStates(const QWidget *window)
{
    QStringList states;
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        QString state;
        if (auto *edit = qobject_cast<const QLineEdit *>(w))
            state = edit->text();
        else if (auto *button = qobject_cast<const QAbstractButton *>(w))
            state = button->text() + (button->isChecked() ? " on" : " off");
        else if (auto *bar = qobject_cast<const QScrollBar *>(w))
            state = QString::number(bar->value());
        else if (auto *label = qobject_cast<const QLabel *>(w))
            state = label->text();
        else
            continue;
        states << w->objectName() + ": " + state + (w->isEnabled() ? "" : " (disabled)");
    }
    return states;
}

// Clicks the panel at `point` as the mouse would: on whatever control is there.
void clickPanelAt(QWidget *panel, QPoint point)
{
    QWidget *target = panel->childAt(point);
    if (!target)
        target = panel;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(panel, point));
}

} // namespace

class TestDemoPattern : public QObject
{
    Q_OBJECT

    FreshBus bus; // the simulated port only, the panel's start values

private slots:
    void init()
    {
        startFreshForms();
        bus.renew();
    }
    void cleanup() { bus.clear(); }

    void panelHotSpot_data()
    {
        QTest::addColumn<QPoint>("where");
        QTest::addColumn<int>("writes");
        const int edge = twips(132);
        QTest::newRow("inside the corner") << QPoint(edge / 2, edge / 2) << 1407 + 2210;
        QTest::newRow("its last pixel") << QPoint(edge - 1, edge - 1) << 1407 + 2210;
        QTest::newRow("just right of it") << QPoint(edge, edge / 2) << 0;
        QTest::newRow("just below it") << QPoint(edge / 2, edge) << 0;
    }

    void panelHotSpot()
    {
        QFETCH(QPoint, where);
        QFETCH(int, writes);
        FormMain panel(bus());
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Settings the pattern must neither use nor disturb.
        panel.optKLD7141->click();
        panel.hsbDrivers->setValue(5);
        panel.hsbCurrentDriver->setValue(3);
        panel.chkAutoInc->setChecked(true);
        const QStringList before = controlStates(&panel);
        const BusState settings = bus().state();
        PortRecorder rec(bus());
        clickPanelAt(&panel, where);
        QCOMPARE(int(rec.writes.size()), writes);
        QCOMPARE(controlStates(&panel), before);
        QCOMPARE(bus().state().SpiSelected, settings.SpiSelected);
        QCOMPARE(bus().state().SpiDriverCount, settings.SpiDriverCount);
        QCOMPARE(bus().state().I2cDriverCount, settings.I2cDriverCount);
        QVERIFY(!panel.lblLoad->isHidden());
        QCOMPARE(panel.lblLoad->geometry(), twipsRect(0, 0, 132, 132));
        QCOMPARE(panel.lblLoad->focusPolicy(), Qt::NoFocus);
        QVERIFY(panel.lblLoad->toolTip().isEmpty());
    }
};

int runDemoPatternTests(int argc, char **argv)
{
    TestDemoPattern tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_demo_pattern.moc"
