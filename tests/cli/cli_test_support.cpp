// In-process and process runs of the command-line program, and the glyph rows `show` should print.
#include "cli/cli_test_support.h"

#include "cli/cli_program.h"
#include "core/chips/glyph_table.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <sys/mman.h>
#include <unistd.h>

// Runs the command line for tests either as a call to runCli on the caller's bus or as a child
// process, and hands back both kinds of run as a CliRun. For the in-process run, the input string
// becomes a real descriptor, a memory file or a pipe, which runCliHere closes afterwards. The
// child's environment is copied from this process's, so useTemporaryHome must run first for its
// folders to reach the child.
int inputFile(const std::string &bytes)
{
    const int fd = ::memfd_create("standard input", MFD_CLOEXEC);
    // The write leaves the offset at the end, so without the seek back a reader would see an empty
    // file.
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || ::lseek(fd, 0, SEEK_SET) != 0)
        qFatal("no memory file for standard input");
    return fd;
}

int inputPipe(const std::string &bytes)
{
    int ends[2];
    // Nothing reads until the write returns, so input beyond the pipe's default capacity would
    // block here forever.
    if (bytes.size() > 65536 || ::pipe2(ends, O_CLOEXEC) != 0
        || ::write(ends[1], bytes.data(), bytes.size()) != ssize_t(bytes.size()))
        qFatal("no pipe for standard input");
    ::close(ends[1]);
    return ends[0];
}

CliRun runCliHere(Bus &bus, const QStringList &args, const std::string &input, const std::atomic<bool> *interrupted,
                  bool inputIsPipe)
{
    std::vector<std::string> words;
    for (const QString &a : args)
        words.push_back(a.toStdString());
    std::ostringstream out, err;
    const int in = inputIsPipe ? inputPipe(input) : inputFile(input);
    CliRun run;
    run.status = runCli(words, bus, {out, err, false}, in, {interrupted, -1});
    ::close(in);
    run.out = out.str();
    run.err = err.str();
    return run;
}

QString cliProgram() { return QStringLiteral(KLD_CLI_PROGRAM); }

bool catchesStops(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:")) {
            // The mask is hexadecimal, with signal n at bit n - 1: SIGINT is 2, so a mask of 4002
            // has its bit 1 set and counts as caught.
            const qulonglong caught = line.mid(7).trimmed().toULongLong(nullptr, 16);
            return caught & 1ULL << (SIGINT - 1);
        }
    return false;
}

QProcessEnvironment cliEnvironment()
{
    QProcessEnvironment env;
    for (const char *name : {"PATH", "HOME", "XDG_CONFIG_HOME", "LANG"})
        if (qEnvironmentVariableIsSet(name))
            env.insert(name, qEnvironmentVariable(name));
    return env;
}

CliRun runCliProcess(const QStringList &args, const QByteArray &input)
{
    QProcess process;
    process.setProcessEnvironment(cliEnvironment());
    process.start(cliProgram(), args);
    CliRun run;
    if (!process.waitForStarted())
        return run;
    process.write(input);
    process.closeWriteChannel();
    // On a timeout the status stays -1 and any output is dropped; the second wait reaps the killed
    // child.
    if (!process.waitForFinished(120'000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

void useTemporaryHome()
{
    // Static, so the folder lasts until the process exits.
    static QTemporaryDir home;
    QDir(home.path()).mkpath(".config");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
}

std::vector<std::string> glyphRows(std::string_view text)
{
    std::vector<std::string> rows(7);
    for (size_t i = 0; i < text.size(); ++i) {
        const GlyphColumns glyph = builtinGlyph(uint8_t(text[i]));
        for (int row = 0; row < 7; ++row) {
            if (i)
                rows[size_t(row)] += ' ';
            // Bit 0 is the top row: a column of 0x05 lights rows 0 and 2.
            for (uint8_t column : glyph)
                rows[size_t(row)] += (column >> row) & 1 ? '#' : '.';
        }
    }
    return rows;
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line, but blank lines inside stay: "a\n\nb\n" gives "a", ""
    // and "b".
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
