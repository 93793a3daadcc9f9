// The one safe replace of a file's content (the font file and the saved choices): what it keeps, what it refuses, and a full disk or file-size limit never losing the earlier file.
#include "core/files/safe_replace.h"
#include "support/fake_file_writes.h"
#include "support/file_size_limit.h"
#include "support/ordinary_user.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(SafeReplaceResult::Left)

namespace
{
using Left = SafeReplaceResult::Left;

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

struct stat statOf(const QString &path, bool follow = true)
{
    struct stat st = {};
    const QByteArray p = QFile::encodeName(path);
    if ((follow ? ::stat(p.constData(), &st) : ::lstat(p.constData(), &st)) != 0)
        st = {};
    return st;
}

// What is in `folder` besides `expected`: a temporary file left behind shows here.
QStringList strayEntries(const QString &folder, const QStringList &expected)
{
    QStringList stray;
    for (const QString &name :
         QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        if (!expected.contains(name))
            stray << name;
    return stray;
}

// The outcome of a replace run in a child as the ordinary user, as "ok left step reason".
std::string outcomeText(const SafeReplaceResult &r)
{
    return std::string(r.ok ? "1" : "0") + '\n' + std::to_string(int(r.left)) + '\n' + r.step + '\n' + r.reason;
}
} // namespace

class TestSafeReplace : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }

private slots:
    void initTestCase()
    {
        // As both programs do at start: a file-size limit is then a failed write, not the end.
        std::signal(SIGXFSZ, SIG_IGN);
        ::umask(022);
    }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Reachable by the ordinary user the permission cases run as.
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadOther | QFile::ExeOther));
        fakeFileWrites() = {};
    }
    void cleanup()
    {
        // A folder left read-only by a case would keep its files.
        for (const QString &dir : {path("ro"), m_dir->path()})
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The content replaces the file whole, through a new file beside it: the file's own mode is
    // kept, a new file gets the mode asked for (under the umask), a symbolic link stays a link to
    // the file it names, missing folders are made only when asked, and nothing is left beside it.
    void replacesWhole_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("newFileMode");
        QTest::addColumn<bool>("createFolders");
        QTest::addColumn<int>("mode"); // the file's mode afterwards
        QTest::newRow("new file, the default mode under the umask") << "none"
                                                                    << "f" << 0666 << false << 0644;
        QTest::newRow("new file, private") << "none"
                                           << "f" << 0600 << false << 0600;
        QTest::newRow("existing file keeps its mode") << "file 0640"
                                                      << "f" << 0600 << false << 0640;
        QTest::newRow("longer earlier file, replaced whole") << "long file"
                                                             << "f" << 0666 << false << 0644;
        QTest::newRow("through a symbolic link, which stays") << "link"
                                                              << "link" << 0666 << false << 0640;
        QTest::newRow("missing folders made") << "none"
                                              << "a/b/f" << 0600 << true << 0600;
    }
    void replacesWhole()
    {
        QFETCH(QString, setup);
        QFETCH(QString, name);
        QFETCH(int, newFileMode);
        QFETCH(bool, createFolders);
        QFETCH(int, mode);
        if (setup == "file 0640" || setup == "link") {
            putFile(path("f"), "earlier");
            QVERIFY(QFile::setPermissions(path("f"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        }
        if (setup == "long file")
            putFile(path("f"), QByteArray(10000, 'z'));
        if (setup == "link")
            QVERIFY(QFile::link("f", path("link")));
        const ino_t inodeBefore = statOf(path("f")).st_ino;

        SafeReplaceOptions options;
        options.newFileMode = mode_t(newFileMode);
        options.createFolders = createFolders;
        const SafeReplaceResult r = replaceFileSafely(path(name).toStdString(), "new content\n", options);
        QVERIFY2(r.ok, r.reason.c_str());
        QCOMPARE(fileBytes(path(name)), QByteArray("new content\n"));
        QCOMPARE(int(statOf(path(name)).st_mode & 07777), mode);
        if (setup == "link") {
            QVERIFY(S_ISLNK(statOf(path("link"), false).st_mode));
            QCOMPARE(fileBytes(path("f")), QByteArray("new content\n"));
        }
        if (inodeBefore)
            QVERIFY(statOf(path("f")).st_ino != inodeBefore); // a new file took the old one's place
        const QString folder = QFileInfo(path(name)).absolutePath();
        QCOMPARE(strayEntries(folder, {"f", "link"}), QStringList());
    }

    // What is not a regular file the user may replace is left as it is, and said.
    void refuses_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<Left>("left");
        QTest::addColumn<QString>("reason");
        QTest::newRow("directory") << "directory" << Left::NotAFile << "Not a regular file (a directory)";
        QTest::newRow("named pipe") << "named pipe" << Left::NotAFile << "Not a regular file (a named pipe)";
        QTest::newRow("link to /dev/null")
            << "link to /dev/null" << Left::NotAFile << "Not a regular file (a character device)";
        QTest::newRow("missing folder, none made") << "no folder" << Left::NoFile << "Its folder does not exist";
        QTest::newRow("read-only file") << "read-only file" << Left::EarlierFile << "The existing file is not writable";
        QTest::newRow("read-only folder, no file yet") << "read-only folder" << Left::NoFile << "Permission denied";
    }
    void refuses()
    {
        QFETCH(QString, setup);
        QFETCH(Left, left);
        QFETCH(QString, reason);
        QString name = "f";
        if (setup == "directory")
            QVERIFY(QDir().mkdir(path("f")));
        if (setup == "named pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(path("f")).constData(), 0600), 0);
        if (setup == "link to /dev/null")
            QVERIFY(QFile::link("/dev/null", path("f")));
        if (setup == "no folder")
            name = "gone/f";
        if (setup == "read-only file") {
            putFile(path("f"), "earlier");
            QVERIFY(giveToOrdinaryUser(path("f")));
            QVERIFY(QFile::setPermissions(path("f"), QFile::ReadOwner | QFile::ReadOther));
        }
        if (setup == "read-only folder") {
            QVERIFY(QDir().mkdir(path("ro")));
            QVERIFY(giveToOrdinaryUser(path("ro")));
            QVERIFY(QFile::setPermissions(path("ro"),
                                          QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
            name = "ro/f";
        }
        const mode_t typeBefore = statOf(path(name), false).st_mode & S_IFMT;
        const std::string target = path(name).toStdString();
        const std::optional<std::string> outcome =
            asOrdinaryUser([&] { return outcomeText(replaceFileSafely(target, "new")); });
        QVERIFY(outcome);
        const QStringList fields = QString::fromStdString(*outcome).split('\n');
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields[0], QString("0"));
        QCOMPARE(Left(fields[1].toInt()), left);
        QVERIFY2(fields[3].contains(reason), qPrintable(fields[3]));
        QCOMPARE(statOf(path(name), false).st_mode & S_IFMT, typeBefore);
        if (setup == "read-only file")
            QCOMPARE(fileBytes(path("f")), QByteArray("earlier"));
        if (setup == "link to /dev/null")
            QCOMPARE(QFileInfo(path("f")).symLinkTarget(), QString("/dev/null"));
        QCOMPARE(strayEntries(m_dir->path(), {"f", "ro"}), QStringList());
        if (setup == "read-only folder")
            QCOMPARE(strayEntries(path("ro"), {}), QStringList());
    }

    // A write that cannot complete — a file-size limit, a full disk — leaves the earlier file
    // byte for byte (or no file, where there was none) and says why, whether the new content goes
    // to a file beside it or, in a folder that takes no new file, over it in place.
    void fullDiskKeepsTheEarlierFile_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("earlierFile");
        QTest::addColumn<qint64>("sizeLimit"); // 0: none
        QTest::addColumn<int>("reserveErrno"); // the disk refuses the in-place reservation
        QTest::addColumn<Left>("left");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("step");
        QTest::newRow("beside: file-size limit")
            << false << true << qint64(1000) << 0 << Left::EarlierFile << "File too large"
            << "writing";
        QTest::newRow("beside: file-size limit, no earlier file")
            << false << false << qint64(1000) << 0 << Left::NoFile << "File too large"
            << "writing";
        QTest::newRow("in place: file-size limit")
            << true << true << qint64(1000) << 0 << Left::EarlierFile << "File too large"
            << "rewriting in place";
        QTest::newRow("in place: full disk at the reservation")
            << true << true << qint64(0) << ENOSPC << Left::EarlierFile << "No space left on device"
            << "rewriting in place";
    }
    void fullDiskKeepsTheEarlierFile()
    {
        QFETCH(bool, inPlace);
        QFETCH(bool, earlierFile);
        QFETCH(qint64, sizeLimit);
        QFETCH(int, reserveErrno);
        QFETCH(Left, left);
        QFETCH(QString, reason);
        QFETCH(QString, step);
        const QString folder = path("ro");
        const QString file = folder + "/f";
        const QByteArray earlier(600, 'e');
        QVERIFY(QDir().mkdir(folder));
        if (earlierFile) {
            putFile(file, earlier);
            QVERIFY(giveToOrdinaryUser(file));
        }
        QVERIFY(giveToOrdinaryUser(folder));
        if (inPlace)
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        fakeFileWrites().reserveErrno = reserveErrno;
        const std::string target = file.toStdString();
        const std::optional<std::string> outcome = asOrdinaryUser([&] {
            std::optional<FileSizeLimit> limit;
            if (sizeLimit)
                limit.emplace(rlim_t(sizeLimit));
            SafeReplaceOptions options;
            options.inPlaceCalls = &fakeInPlaceCalls();
            return outcomeText(replaceFileSafely(target, std::string(2000, 'n'), options));
        });
        fakeFileWrites() = {};
        QVERIFY(outcome);
        const QStringList fields = QString::fromStdString(*outcome).split('\n');
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields[0], QString("0"));
        QCOMPARE(Left(fields[1].toInt()), left);
        QCOMPARE(fields[2], step);
        QCOMPARE(fields[3], reason);
        if (earlierFile)
            QCOMPARE(fileBytes(file), earlier);
        QCOMPARE(strayEntries(folder, earlierFile ? QStringList{"f"} : QStringList{}), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSafeReplace)
#include "test_safe_replace.moc"
