// Running an outside program for a test, bounded in time, its failure shown with its standard error.
#include "support/tool_run.h"

#include <QDebug>
#include <QProcess>

ToolRun runTool(const QString &program, const QStringList &args, const QString &dir)
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    ToolRun run;
    if (!p.waitForFinished(60'000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished(1000);
        run.err = p.readAllStandardError();
        qWarning() << program << args << "did not finish" << run.err;
        return run;
    }
    run.status = p.exitCode();
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    if (run.status != 0)
        qWarning() << program << args << run.err;
    return run;
}
