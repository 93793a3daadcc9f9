// The table of commands against what is made from it or must follow it: --help, the usage lines of
// the errors, and the bash completion the package installs.
#include "cli/cli_program.h"
#include "cli/cli_test_support.h"
#include "cli/commands.h"
#include "core/registers/register_map.h"
#include "support/port_recorder.h"
#include "support/test_bus.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace
{
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QString completionText()
{
    QFile file(QStringLiteral(KLD_CLI_COMPLETION));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The words of `local NAME="…"` in the completion (the first such line), in order.
QStringList localList(const QString &text, const QString &name)
{
    const QRegularExpression list("local " + name + "=\"([^\"]*)\"");
    return list.match(text).captured(1).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
}

// The block of `case $WORD in` … `esac` in the completion.
QString caseBlock(const QString &text, const QString &word)
{
    const qsizetype start = text.indexOf("case " + word + " in");
    return start < 0 ? QString() : text.mid(start, text.indexOf("esac", start) - start);
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList dashed(std::span<const OptionSpec> options, bool valueTakingOnly = false)
{
    QStringList names;
    for (const OptionSpec &o : options)
        if (!valueTakingOnly || o.takesValue)
            names << "--" + qs(o.name);
    return names;
}
} // namespace

class TestCliTable : public QObject
{
    Q_OBJECT

private slots:
    // The completion offers what the table holds: every command a user may type, each with its own
    // options, the program's options, every option that takes a value skipped with its value, and
    // the register names.
    void completionFollowsTheTable()
    {
        const QString text = completionText();
        QVERIFY2(!text.isEmpty(), KLD_CLI_COMPLETION);

        QStringList commands;
        for (const CommandRow &row : commandTable())
            if (row.place != CommandPlace::ScriptOnly)
                commands << qs(row.name);
        QCOMPARE(localList(text, "commands"), commands);
        QCOMPARE(sorted(localList(text, "options")), sorted(dashed(globalOptions())));

        // Per command, the options it offers after the command's name: `NAME) own="…" ;;`.
        const QString perCommand = caseBlock(text, "$command");
        QVERIFY(!perCommand.isEmpty());
        for (const CommandRow &row : commandTable()) {
            const QString name = qs(row.name);
            const QRegularExpressionMatch own =
                QRegularExpression("\\n\\s*" + QRegularExpression::escape(name) + "\\) own=\"([^\"]*)\"")
                    .match(perCommand);
            const QStringList offered = own.hasMatch() ? own.captured(1).split(' ', Qt::SkipEmptyParts) : QStringList{};
            QVERIFY2(sorted(offered) == sorted(dashed(row.options)), qPrintable(name));
        }

        // An option that takes a value completes that value (or nothing) and is skipped with it
        // when the command is looked for.
        QStringList valued = dashed(globalOptions(), true) + dashed(commandOptions(), true);
        const QString skipped = text.mid(text.indexOf("for ((i = 1"));
        const QRegularExpressionMatch skip =
            QRegularExpression("\\n\\s*(--[-a-z |\\\\\\s]+)\\)\\n\\s*\\(\\(i\\+\\+\\)\\)").match(skipped);
        QVERIFY(skip.hasMatch());
        QCOMPARE(sorted(skip.captured(1).split(QRegularExpression("[\\s|\\\\]+"), Qt::SkipEmptyParts)), sorted(valued));
        const QString prev = caseBlock(text, "$prev");
        for (const QString &option : valued)
            QVERIFY2(QRegularExpression("\\n\\s*[-a-z |]*" + option + "[ |)]").match(prev).hasMatch(),
                     qPrintable(option));

        QStringList registers;
        for (const RegisterRow &row : RegisterTable)
            registers << qs(row.key);
        QCOMPARE(localList(text, "registers"), registers);
    }

    // --help is made from the table: each command's synopsis on a line of its own, in the table's
    // order, within 80 columns as a terminal shows them; each command's errors end with its synopsis
    // and forms.
    void helpFollowsTheTable()
    {
        TestBus bus;
        const CliRun help = runCliHere(bus, {"--help"});
        QCOMPARE(help.status, 0);
        for (const std::string &line : linesOf(help.out))
            QVERIFY2(QString::fromStdString(line).size() <= 80, line.c_str());
        size_t at = 0;
        for (const CommandRow &row : commandTable()) {
            const std::string_view first = row.synopsis.substr(0, row.synopsis.find('\n'));
            const size_t found = help.out.find("\n  " + std::string(first), at);
            QVERIFY2(found != std::string::npos, std::string(row.name).c_str());
            at = found + 1;
        }
        for (const CommandRow &row : commandTable()) {
            if (row.maxArgs == 0 && row.minArgs == 0 && row.place != CommandPlace::ScriptOnly) {
                const CliRun extra = runCliHere(bus, {"--simulate", qs(row.name), "surplus"});
                QCOMPARE(extra.status, 2);
                QVERIFY2(extra.err.find("too many arguments\nusage: " + std::string(row.synopsis)) != std::string::npos,
                         extra.err.c_str());
            }
        }
    }

    // The man page as `man` shows it at any width: every id, path and option whole on one line,
    // never hyphenated across two (so it can be copied), and an ENVIRONMENT section naming what
    // the program reads from the environment.
    void manPageIsCopyable()
    {
        const auto render = [](int width) {
            QProcess groff;
            groff.start("groff", {"-man", "-Tascii", "-P-cbou", QStringLiteral("-rLL=%1n").arg(width),
                                  QStringLiteral(KLD_CLI_MANPAGE)});
            groff.waitForFinished(60'000);
            return QString::fromLatin1(groff.readAllStandardOutput());
        };
        const QString whole = render(2000); // each paragraph on one line
        QVERIFY2(whole.contains("ENVIRONMENT"), "the page was not rendered");
        const QString environment = whole.mid(whole.indexOf("\nENVIRONMENT"));
        for (const char *name : {"NO_COLOR", "TERM", "XDG_CONFIG_HOME", "HOME"})
            QVERIFY2(environment.contains(QStringLiteral("\n       %1").arg(name)), name);
        const QStringList words{"gpio-lines:CHIP:lines=D0,D1,D2,D3,D4,BLINK;i2c=transistor|open-drain",
                                "linux-buses:buses:spi=DEVICE;clock=HZ;i2c=BUS;blink=CHIP:LINE",
                                "usb-bitbang:SERIAL/CHANNEL",
                                "direct-io:ADDRESS",
                                "KLD7140-1_fonts.txt",
                                "~/.config/kld-testbench/kld-testbench.conf",
                                "$XDG_CONFIG_HOME/kld-testbench/kld-testbench.conf",
                                "--color=always|never|auto",
                                "--global-clear",
                                "--blink-enable",
                                "digit3-plane1",
                                "intensity32",
                                "0b1010011"};
        for (const int width : {50, 65, 78}) {
            const QString narrow = render(width).replace('\n', ' ');
            for (const QString &word : words) {
                QVERIFY2(whole.contains(word), qPrintable(word));
                QVERIFY2(narrow.count(word) == whole.count(word),
                         qPrintable(word + QStringLiteral(" at %1").arg(width)));
            }
        }
    }

    // One command's help, asked for either way: its synopsis, its forms and whether it needs the
    // port, no other command's, within 80 columns; nothing is written.
    void oneCommandsHelp_data()
    {
        QTest::addColumn<QString>("name");
        for (const CommandRow &row : commandTable())
            QTest::newRow(row.name.data()) << qs(row.name);
    }
    void oneCommandsHelp()
    {
        QFETCH(QString, name);
        const CommandRow *row = commandRow(name.toStdString());
        QVERIFY(row);
        TestBus bus;
        PortRecorder rec(bus);
        const CliRun asked = runCliHere(bus, {"help", name});
        QCOMPARE(asked.status, 0);
        QCOMPARE(asked.err, std::string());
        if (row->place != CommandPlace::ScriptOnly) {
            const CliRun option = runCliHere(bus, {"--simulate", name, "--help"});
            QCOMPARE(option.status, 0);
            QCOMPARE(option.out, asked.out);
        }
        const std::string_view first = row->synopsis.substr(0, row->synopsis.find('\n'));
        QVERIFY2(asked.out.find(first) != std::string::npos, asked.out.c_str());
        QVERIFY(asked.out.find(row->forms.substr(0, row->forms.find('\n'))) != std::string::npos);
        for (const CommandRow &other : commandTable())
            if (&other != row && other.synopsis.size() > 6)
                QVERIFY2(asked.out.find("  " + std::string(other.synopsis)) == std::string::npos, other.name.data());
        QVERIFY(asked.out.find(row->needsPort ? "writes to or reads from the port" : "opens no port")
                != std::string::npos);
        for (const std::string &line : linesOf(asked.out))
            QVERIFY2(QString::fromStdString(line).size() <= 80, line.c_str());
        QVERIFY(rec.writes.empty());

        const CliRun unknown = runCliHere(bus, {"help", "frobnicate"});
        QCOMPARE(unknown.status, 2);
        QVERIFY2(unknown.err.starts_with("kld-testbench-cli: help: no command is called \"frobnicate\""),
                 unknown.err.c_str());
    }
};

int runCliTableTests(int argc, char **argv)
{
    TestCliTable tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_cli_table.moc"
