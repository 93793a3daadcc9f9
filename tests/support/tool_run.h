// An outside program a test runs (sigrok-cli, Icarus Verilog, the bench's own programs) and what it gave back.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct ToolRun {
    int status = -1; // its exit status; -1 when it crashed or did not finish
    QByteArray out, err;
    // It ran and exited with 0.
    explicit operator bool() const { return status == 0; }
};

// Runs `program` with `args` in `dir` (the test's own current directory when empty) for at most
// 60 s, killed after that. Any status but 0 is told as a warning with the program's standard
// error, so a failing check shows why.
ToolRun runTool(const QString &program, const QStringList &args, const QString &dir = {});
