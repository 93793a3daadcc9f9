// The table of commands against what is made from it or must follow it: --help, the usage lines of
// the errors, and the bash completion the package installs.
#include "cli/cli_program.h"
#include "cli/cli_test_support.h"
#include "cli/commands.h"
#include "core/registers/register_map.h"
#include "support/test_bus.h"

#include <QFile>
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
            QRegularExpression("\\n\\s*(--[-a-z |]+)\\)\\n\\s*\\(\\(i\\+\\+\\)\\)").match(skipped);
        QVERIFY(skip.hasMatch());
        QCOMPARE(sorted(skip.captured(1).split(QRegularExpression("[ |]+"), Qt::SkipEmptyParts)), sorted(valued));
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
    // order; each command's errors end with its synopsis and forms.
    void helpFollowsTheTable()
    {
        TestBus bus;
        const CliRun help = runCliHere(bus, {"--help"});
        QCOMPARE(help.status, 0);
        size_t at = 0;
        for (const CommandRow &row : commandTable()) {
            const size_t found = help.out.find("\n  " + std::string(row.synopsis), at);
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
};

int runCliTableTests(int argc, char **argv)
{
    TestCliTable tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "test_cli_table.moc"
