// GUI test helpers; screenshots go to $KLD_SCREENSHOT_DIR, which CTest points into the build tree.
#include "support/gui_helpers.h"
#include "support/port_recorder.h"
#include "ui/common/forms.h"

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QTest>
#include <QWidget>

#include <memory>

namespace
{
std::unique_ptr<Forms::Session> g_session;
}

void startFreshForms()
{
    g_session.reset();
    g_session = std::make_unique<Forms::Session>();
}

void resetForGuiTest()
{
    startFreshForms();
    useSimulatedPort();
    loadBusDefaults();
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
