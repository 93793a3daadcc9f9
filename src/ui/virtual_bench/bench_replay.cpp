// The replay's flow: the file chosen, read, mapped, read again where needed, shown at the cursor, closed.
#include "ui/virtual_bench/bench_replay.h"

#include "core/replay/remembered_mappings.h"
#include "ui/common/wrapped_label.h"
#include "ui/virtual_bench/replay_body.h"
#include "ui/virtual_bench/replay_displays.h"
#include "ui/virtual_bench/replay_line.h"
#include "ui/virtual_bench/replay_mapping_dialog.h"
#include "ui/virtual_bench/replay_trace.h"
#include "ui/virtual_bench/replay_write_list.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>

namespace
{
// Runs the replay of one capture file: it picks a path, has the file read, asks which lines carry
// the signals, and hands the result to the displays, the write list and the trace. A first reading
// ends in the mapping dialog; the capture is shown straight from it if the chosen settings match
// those it was read with, and is otherwise read a second time. The replay shown is held in
// m_shown, and the parts get raw pointers into it, so they are detached before it is replaced or
// dropped. Failing or cancelled readings leave m_shown alone, and only the line of text changes.
QString grouped(qulonglong n) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(n); }

// Zero takes the plural form: 0 gives "0 register writes", 1 gives "1 register write", 1234 gives
// "1,234 register writes".
QString plural(qulonglong n, const char *one, const char *many)
{
    return grouped(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

// The mapping is stored as text written against this capture's channels; open() turns it back with
// parseMapping() when the same path is opened again.
RememberedMapping rememberedOf(const ReplaySettings &settings, const std::vector<CaptureChannel> &channels,
                               uint64_t sampleRateHz)
{
    return {mappingText(settings.mapping, channels), settings.chainLength, settings.busSize, sampleRateHz};
}

// Decides whether a finished reading can be shown as it is. The sample rate is not part of the
// settings, so the caller compares it separately.
bool sameSettings(const ReplaySettings &a, const ReplaySettings &b)
{
    return a.mapping.channel == b.mapping.channel && a.mapping.loadActiveHigh == b.mapping.loadActiveHigh
           && a.chainLength == b.chainLength && a.busSize == b.busSize;
}
} // namespace

// `problem` may be null. It is set to true when the capture holds no register write or its reading
// stopped early; frame faults are counted in the text but do not make it true by themselves.
QString replaySummary(const QString &fileName, const CaptureLoad &load, bool *problem, bool rateGiven)
{
    const TimeUnit &unit = load.header.unit;
    // Each number with its unit on one line, however the line wraps.
    const QString rate = keptTogether(QString::fromStdString(rateText(unit)));
    // All three texts go in through one arg() call, so a file name that itself contains "%2" is
    // not taken for a place marker.
    QString s = QStringLiteral("Replay of %1 — %2, %3")
                    .arg(fileName,
                         load.header.sampled
                             ? rate + (rateGiven ? QStringLiteral(" as given") : QString())
                             : QStringLiteral("timescale ") + keptTogether(QString::fromStdString(unitText(unit))),
                         keptTogether(QString::fromStdString(
                             durationText(double(load.endTime - load.firstTime) * unitSeconds(unit)))));
    bool bad = false;
    if (load.counts.writes == 0) {
        bad = true;
        // Both buses can be mapped at once, so there may be two reasons, joined by a comma.
        QStringList lines;
        if (load.mapping.spi())
            lines << (load.counts.frames ? QStringLiteral("its LOAD frames held no register write")
                                         : QStringLiteral("no LOAD frame on the SPI lines mapped"));
        if (load.mapping.i2c())
            lines << QStringLiteral("no I²C write to the chips' addresses (0x50–0x5F) on the lines mapped");
        s += QStringLiteral(": no register write (%1)").arg(lines.join(QStringLiteral(", ")));
    } else {
        s += QStringLiteral(", ") + plural(load.counts.writes, "register write", "register writes");
    }
    const uint64_t faults = load.counts.faultCount();
    s += QStringLiteral("; ")
         + (faults ? plural(faults, "frame fault", "frame faults") : QStringLiteral("no frame fault"));
    if (load.problem) {
        bad = true;
        const CaptureProblem &p = *load.problem;
        // A line number wins over a byte offset, and where both are 0 the position is left out.
        const QString where = p.line         ? QStringLiteral("line %1: ").arg(p.line)
                              : p.byteOffset ? QStringLiteral("byte %1: ").arg(p.byteOffset)
                                             : QString();
        s += QStringLiteral("; the reading stopped at a problem in the file (%1%2), so only what came before it is "
                            "shown")
                 .arg(where, QString::fromStdString(p.reason));
    }
    if (problem)
        *problem = bad;
    return s;
}

BenchReplay::BenchReplay(QWidget *window) : QObject(window), m_window(window)
{
    line = new ReplayLine(window);
    // The body and the trace share this object's cursor, so a move of it reaches both the parts
    // and cursorMoved().
    body = new ReplayBody(cursor, window);
    trace = new ReplayTrace(cursor, window);
    body->hide();
    trace->hide();
    connect(line, &ReplayLine::cancelClicked, this, &BenchReplay::cancelReading);
    connect(line, &ReplayLine::closeClicked, this, &BenchReplay::close);
    connect(&m_reading, &ReplayReading::progressed, line, &ReplayLine::setProgress);
    connect(&m_reading, &ReplayReading::finished, this, &BenchReplay::readingFinished);
    connect(&cursor, &ReplayCursor::moved, this, &BenchReplay::cursorMoved);
    // Esc while a capture is read cancels the reading, as a progress dialog's would.
    window->installEventFilter(this);
}

// The reading is cancelled while all members still exist, before any of them is destroyed.
BenchReplay::~BenchReplay() { m_reading.cancel(); }

bool BenchReplay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && isReading()
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // One press of Esc can arrive twice, first as ShortcutOverride and then as KeyPress.
            // Accepting the first keeps a shortcut from taking the key; cancelling already there
            // would end isReading(), and the KeyPress would then pass on to the window.
            if (event->type() == QEvent::KeyPress)
                cancelReading();
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void BenchReplay::chooseFile()
{
    QString folder = m_memory ? QFile::decodeName(m_memory->folder().c_str()) : QString();
    // A remembered folder may have been removed since, so the folder last used by this object
    // stands in for it.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = m_folder;
    auto *dialog = new QFileDialog(m_window, QStringLiteral("Replay a capture"), folder,
                                   QStringLiteral("Captures (*.vcd *.sr *.csv);;All files (*)"));
    dialog->setObjectName("replayFileDialog");
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &BenchReplay::open);
    // open() returns at once; the choice comes later through fileSelected, and the dialog deletes
    // itself when closed.
    dialog->open();
}

// The absolute path is the key for the remembered mapping, so a file is found again whatever the
// working directory was.
void BenchReplay::open(const QString &path)
{
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    m_folder = info.absolutePath();
    ReplayReadRequest request;
    request.path = absolute;
    if (m_memory) {
        m_memory->rememberFolder(QFile::encodeName(m_folder).toStdString());
        if (const auto remembered = m_memory->find(QFile::encodeName(absolute).toStdString())) {
            std::string error;
            MappingRequest asked;
            // Remembered text that no longer parses is passed over with its chain and bus sizes,
            // and the reading starts without a mapping. The remembered sample rate is still used.
            if (parseMapping(remembered->map, asked, error)) {
                request.remembered = asked;
                request.chainLength = remembered->chainLength;
                request.busSize = remembered->busSize;
            }
            request.sampleRateHz = remembered->sampleRateHz;
        }
    }
    line->showReading(QStringLiteral("Reading %1…").arg(info.fileName()));
    emit lineChanged();
    m_reading.start(std::move(request));
}

void BenchReplay::cancelReading()
{
    if (!isReading())
        return;
    m_reading.cancel();
    // Left set, this flag would make the next file's first reading count as one with chosen lines
    // and skip the dialog.
    m_pendingChosen = false;
    restoreLine();
}

// Rebuilds the line from m_shown, so any message about a reading gives way to the summary of the
// replay still shown, or to an empty line if there is none.
void BenchReplay::restoreLine()
{
    if (m_shown) {
        bool problem = false;
        const QString summary =
            replaySummary(QFileInfo(m_shown->path).fileName(), m_shown->load, &problem, m_shown->rateNeeded);
        line->showReplay(m_note.isEmpty() ? summary : summary + QStringLiteral("; ") + m_note, problem);
    } else {
        line->clear();
    }
    emit lineChanged();
}

void BenchReplay::readingFinished(const std::shared_ptr<ReplayRead> &read)
{
    QString problem = read->problem;
    // A capture that broke off after some level changes is not refused here: it goes on, and its
    // summary tells where the reading stopped.
    if (problem.isEmpty() && !read->load.anyTime) {
        const QString name = QFileInfo(read->path).fileName();
        if (const std::optional<CaptureProblem> &p = read->load.problem)
            problem = QStringLiteral("Could not read %1, %2: %3.")
                          .arg(name,
                               p->line ? QStringLiteral("line %1").arg(p->line)
                                       : QStringLiteral("byte %1").arg(p->byteOffset),
                               QString::fromStdString(p->reason));
        else
            problem = QStringLiteral("%1 holds no level change to replay.").arg(name);
    }
    if (!problem.isEmpty()) {
        // The live bench, or the replay shown, stays as it was; the line says why.
        if (m_shown)
            line->showReplay(problem, true);
        else
            line->showProblem(problem);
        emit lineChanged();
        emit wantsSight();
        return;
    }
    // A second reading, with the lines chosen: shown at once.
    if (read->load.replayed && m_pendingChosen) {
        m_pendingChosen = false;
        show(read);
        return;
    }
    // Also reached when a reading with chosen lines gave no replay, so the user can choose again.
    askForMapping(read);
}

void BenchReplay::askForMapping(const std::shared_ptr<ReplayRead> &read)
{
    restoreLine();
    emit wantsSight(); // hidden while it read, the window shows again for the dialog
    auto *dialog = new ReplayMappingDialog(read->load, read->initial, QFileInfo(read->path).fileName(),
                                           read->mappingNote, m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (read->rateNeeded)
        dialog->askForRate(read->sampleRateHz);
    m_dialog = dialog;
    // The handler holds `read`, which keeps the capture alive for as long as the dialog exists.
    connect(dialog, &QDialog::accepted, this, [this, read, dialog] {
        const ReplaySettings chosen = dialog->settings();
        // A rate of 0 means that the user was not asked for one.
        const uint64_t rate = read->rateNeeded ? dialog->sampleRateHz() : 0;
        m_note.clear();
        if (m_memory) {
            // An empty answer means success. A failure does not stop the replay; it becomes a note
            // that restoreLine() adds to the summary.
            const std::string why = m_memory->remember(QFile::encodeName(read->path).toStdString(),
                                                       rememberedOf(chosen, read->load.header.channels, rate));
            if (!why.empty())
                m_note = QStringLiteral("the mapping could not be remembered: ") + QString::fromStdString(why);
        }
        // The rate must match too: with the same lines but 2 MHz given in place of 1 MHz, the
        // capture is read again.
        if (read->load.replayed && sameSettings(chosen, read->load.settings) && rate == read->sampleRateHz) {
            show(read);
            return;
        }
        // Read again with the lines and sizes chosen.
        ReplayReadRequest again;
        again.path = read->path;
        again.chosen = chosen.mapping;
        // The mapping travels with the channel list it was chosen from.
        again.chosenFor = read->load.header.channels;
        again.chainLength = chosen.chainLength;
        again.busSize = chosen.busSize;
        again.sampleRateHz = rate;
        line->showReading(QStringLiteral("Reading %1 with the lines chosen…").arg(QFileInfo(read->path).fileName()));
        emit lineChanged();
        m_pendingChosen = true;
        m_reading.start(std::move(again));
    });
    connect(dialog, &QDialog::rejected, this, [this] { restoreLine(); });
    dialog->open();
}

void BenchReplay::show(const std::shared_ptr<ReplayRead> &read)
{
    // Taken before m_shown changes, so that shownChanged(true) is sent only when going from no
    // replay to one, not when one replaces another.
    const bool wasShown = m_shown != nullptr;
    // The parts let go of the replay shown before it goes.
    body->displays->setReplay(nullptr);
    body->list->setReplay(nullptr, {}, false);
    trace->setReplay(nullptr);
    m_shown = read;
    const CaptureLoad &load = m_shown->load;
    m_clock = TickClock(load.header.unit);
    body->displays->setReplay(&load);
    body->list->setReplay(load.timeline.get(), load.header.unit, load.header.sampled);
    trace->setReplay(&load);
    restoreLine();
    if (!wasShown)
        emit shownChanged(true);
    // Comes after the parts have the new capture, because cursorMoved() reads m_shown and writes
    // to the displays.
    cursor.reset(load.timeline.get(), load.firstTime, load.endTime);
    trace->setFocus(Qt::OtherFocusReason);
}

// With no replay shown, this only stops a reading and clears the line, and shownChanged is not
// sent.
void BenchReplay::close()
{
    m_reading.cancel();
    m_pendingChosen = false;
    if (!m_shown) {
        line->clear();
        emit lineChanged();
        return;
    }
    body->displays->setReplay(nullptr);
    body->list->setReplay(nullptr, {}, false);
    trace->setReplay(nullptr);
    // The cursor lets go of the timeline before m_shown, which holds it, is released.
    cursor.reset(nullptr, 0, 0);
    m_shown.reset();
    m_note.clear();
    line->clear();
    emit lineChanged();
    emit shownChanged(false);
}

void BenchReplay::cursorMoved()
{
    if (!m_shown || !m_shown->load.timeline)
        return;
    const CaptureLoad &load = m_shown->load;
    // Stays empty when no lane has the BLINK role, which differs from a BLINK line at low level.
    std::optional<bool> blink;
    for (size_t lane = 0; lane < load.laneRoles.size(); ++lane)
        if (load.laneRoles[lane] == Role::Blink)
            blink = (load.lanes->levelsAt(cursor.time()) >> lane) & 1;
    // The chip states follow the number of writes taken, while the BLINK level follows the
    // cursor's time.
    body->displays->showAt(load.timeline->statesAfter(cursor.writesTaken()), m_clock.ns(cursor.time()), blink);
}
