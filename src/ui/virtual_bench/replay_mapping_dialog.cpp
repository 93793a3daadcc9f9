// The mapping dialog: the channels with their changes, a channel chosen per line, the sizes, OK only for a mapping that serves.
#include "ui/virtual_bench/replay_mapping_dialog.h"

#include "core/replay/capture_open.h"
#include "core/replay/replay_time.h"
#include "ui/common/wrapped_label.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace
{
// The locale is fixed, so 1203 reads "1,203" whatever the system's own number format is.
QString grouped(qulonglong n) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(n); }

QString lineName(Role r)
{
    // Picked by the role's numeric value, so the order here has to follow Role's. The names show
    // in the messages and the form, and become part of each combo box's object name, as
    // cmbRoleCLK.
    static constexpr std::array<const char *, RoleCount> Names{"CLK", "DIN", "LOAD", "SCL", "SDA", "BLINK"};
    return QString::fromLatin1(Names[size_t(r)]);
}

// The capture's channels with the changes read on each: a row per channel, made when shown.
class ChannelTable : public QAbstractTableModel
{
public:
    // Keeps a reference, not a copy: `read` has to outlive the model.
    explicit ChannelTable(const CaptureLoad &read, QObject *parent) : QAbstractTableModel(parent), m_read(read) {}
    int rowCount(const QModelIndex &parent) const override
    {
        // A flat table: a valid parent is a cell, and cells have no rows under them.
        return parent.isValid() ? 0 : int(m_read.header.channels.size());
    }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const size_t row = size_t(index.row());
        if (index.column() == 0)
            return QString::fromStdString(m_read.header.channels[row].name);
        // The counts can be fewer than the channels; a channel without one shows 0 instead of
        // reading past the end.
        return grouped(row < m_read.channelChanges.size() ? m_read.channelChanges[row] : 0);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? QStringLiteral("Channel") : QStringLiteral("Changes");
    }

private:
    const CaptureLoad &m_read;
};

// What a line's list offers: none, then every channel with its changes. One model for all six.
class ChannelChoices : public QAbstractListModel
{
public:
    explicit ChannelChoices(const CaptureLoad &read, QObject *parent) : QAbstractListModel(parent), m_read(read) {}
    int rowCount(const QModelIndex &parent) const override
    {
        // One row more than there are channels, for "(none)" at the top.
        return parent.isValid() ? 0 : int(m_read.header.channels.size()) + 1;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        if (index.row() == 0)
            return QStringLiteral("(none)");
        // Row 0 is "(none)", so row 3 is channel 2. The combo boxes' indexes are turned back the
        // same way in mapping().
        const size_t channel = size_t(index.row() - 1);
        const uint64_t changes = channel < m_read.channelChanges.size() ? m_read.channelChanges[channel] : 0;
        // The three texts go in with one arg() call, so a channel name that itself holds "%2" is
        // shown as it is and not filled in.
        return QStringLiteral("%1 (%2 %3)")
            .arg(QString::fromStdString(m_read.header.channels[channel].name), grouped(changes),
                 changes == 1 ? QStringLiteral("change") : QStringLiteral("changes"));
    }

private:
    const CaptureLoad &m_read;
};

// Compares what decides how the frames are read: the channels and the sense of LOAD. The `guessed`
// marks are left out, since they only say where a choice came from.
bool sameLines(const ChannelMapping &a, const ChannelMapping &b)
{
    return a.channel == b.channel && a.loadActiveHigh == b.loadActiveHigh;
}
} // namespace

// The checks run from the most basic to the most general and the first that fails gives the text,
// so one problem is told at a time. The range check has to stay first: the next one looks up a
// channel's name by its index.
QString mappingProblem(const ChannelMapping &mapping, std::span<const CaptureChannel> channels)
{
    for (Role r : AllRoles)
        if (mapping.has(r) && mapping.of(r) >= channels.size())
            return QStringLiteral("%1 is on a channel the capture does not have.").arg(lineName(r));
    // Each pair is compared once, BLINK included: it may be left out but may not share. Testing
    // the first line of a pair for a channel is needed because two lines without one both hold
    // None and would compare as equal.
    for (size_t i = 0; i < AllRoles.size(); ++i)
        for (size_t j = i + 1; j < AllRoles.size(); ++j)
            if (mapping.has(AllRoles[i]) && mapping.of(AllRoles[i]) == mapping.of(AllRoles[j]))
                return QStringLiteral("%1 and %2 are both on %3: each line needs a channel of its own.")
                    .arg(lineName(AllRoles[i]), lineName(AllRoles[j]),
                         QString::fromStdString(channels[mapping.of(AllRoles[i])].name));
    // Names the lines of a set that have no channel, in the order given, ready to be put in a
    // message.
    const auto missing = [&](std::initializer_list<Role> set) {
        QStringList names;
        for (Role r : set)
            if (!mapping.has(r))
                names << lineName(r);
        return names;
    };
    const QStringList spiMissing = missing({Role::Clk, Role::Din, Role::Load});
    const QStringList i2cMissing = missing({Role::Scl, Role::Sda});
    // One or two missing means the chain was begun and not finished. With only CLK chosen the text
    // asks for "DIN and LOAD"; with all three missing the chain is simply not used, which is no
    // problem by itself.
    if (!spiMissing.isEmpty() && spiMissing.size() < 3)
        return QStringLiteral("The SPI chain needs CLK, DIN and LOAD: choose a channel for %1, or none for all three.")
            .arg(spiMissing.join(QStringLiteral(" and ")));
    if (i2cMissing.size() == 1)
        return QStringLiteral("The I²C bus needs SCL and SDA: choose a channel for %1, or none for both.")
            .arg(i2cMissing.front());
    // Neither set is used. A mapping with BLINK alone ends here too.
    if (spiMissing.size() == 3 && i2cMissing.size() == 2)
        return QStringLiteral("Choose the SPI chain's lines (CLK, DIN, LOAD) or the I²C bus's (SCL, SDA).");
    return {};
}

// Builds the widgets, fills them from `initial` and `read`, and ends with update(), which sets the
// texts and OK for the first time. `read` is kept by reference here and in both models, so the
// caller has to keep it alive as long as the dialog.
ReplayMappingDialog::ReplayMappingDialog(const CaptureLoad &read, const ChannelMapping &initial,
                                         const QString &fileName, const QString &note, QWidget *parent)
    : QDialog(parent), m_read(read), m_initial(initial)
{
    setObjectName("replayMappingDialog");
    setWindowTitle(QStringLiteral("Replay %1").arg(fileName));
    auto *layout = new QVBoxLayout(this);
    auto *columns = new QHBoxLayout;
    layout->addLayout(columns, 1);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("The capture's channels:"), this));
    tblChannels = new QTableView(this);
    tblChannels->setObjectName("tblChannels");
    // The view does not take ownership of its model; the dialog does, as its parent.
    tblChannels->setModel(new ChannelTable(read, this));
    tblChannels->verticalHeader()->hide();
    // Fixed rows of one height are not measured from their contents, which keeps a capture with
    // many channels quick to show.
    tblChannels->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tblChannels->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    tblChannels->horizontalHeader()->setStretchLastSection(true);
    tblChannels->setColumnWidth(0, fontMetrics().horizontalAdvance(QStringLiteral("I2C_SCL_channel")) + 12);
    tblChannels->setSelectionMode(QAbstractItemView::NoSelection);
    tblChannels->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblChannels->setMinimumWidth(fontMetrics().averageCharWidth() * 30);
    left->addWidget(tblChannels, 1);
    columns->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    auto *form = new QFormLayout;
    // One model serves all six combo boxes, as each keeps its own current index. It belongs to the
    // dialog, not to one of them.
    auto *choices = new ChannelChoices(read, this);
    // The chips' own order of their lines: DIN, CLK, LOAD; then SCL, SDA; BLINK.
    for (Role r : {Role::Din, Role::Clk, Role::Load, Role::Scl, Role::Sda, Role::Blink}) {
        auto *combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("cmbRole%1").arg(lineName(r)));
        combo->setModel(choices);
        // Never measured item by item, however many channels there are.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // The width is set by this count of characters, so a long channel name does not widen the
        // dialog.
        combo->setMinimumContentsLength(22);
        if (auto *view = qobject_cast<QListView *>(combo->view()))
            view->setUniformItemSizes(true);
        // Channel 0 is row 1, after "(none)". A line with no channel, or with one beyond the
        // capture's, starts at "(none)". This comes before the connect below, so it does not call
        // update() while some of the widgets do not exist yet.
        combo->setCurrentIndex(initial.has(r) && initial.of(r) < read.header.channels.size() ? int(initial.of(r)) + 1
                                                                                             : 0);
        // Stored by role, not by the order of the form, so mapping() and channelFor() find it by
        // the role's value.
        m_roles[size_t(r)] = combo;
        // LOAD's line also carries the check box for its sense, so the two share a row of the
        // form.
        if (r == Role::Load) {
            auto *row = new QHBoxLayout;
            row->addWidget(combo, 1);
            chkLoadActiveHigh = new QCheckBox(QStringLiteral("active high"), this);
            chkLoadActiveHigh->setObjectName("chkLoadActiveHigh");
            chkLoadActiveHigh->setToolTip(QStringLiteral("The capture has LOAD inverted (a real chip takes it "
                                                         "active low)."));
            chkLoadActiveHigh->setChecked(initial.loadActiveHigh);
            row->addWidget(chkLoadActiveHigh);
            form->addRow(lineName(r) + QStringLiteral(":"), row);
        } else {
            form->addRow(lineName(r) + QStringLiteral(":"), combo);
        }
        connect(combo, &QComboBox::currentIndexChanged, this, &ReplayMappingDialog::update);
    }
    // Connected after the loop, when the box exists and has its first state. A change of the sense
    // alone also makes what was found out of date, so update() has to run for it.
    connect(chkLoadActiveHigh, &QCheckBox::toggled, this, &ReplayMappingDialog::update);
    right->addLayout(form);

    auto *sizes = new QGridLayout;
    spnChainLength = new QSpinBox(this);
    spnChainLength->setObjectName("spnReplayChainLength");
    spnBusSize = new QSpinBox(this);
    spnBusSize->setObjectName("spnReplayBusSize");
    for (QSpinBox *spin : {spnChainLength, spnBusSize}) {
        // 0 is the lowest value and the one shown as "from the frames", so "not given" needs no
        // control of its own.
        spin->setRange(0, VirtualBoard::MaxChips);
        spin->setSpecialValueText(QStringLiteral("from the frames"));
    }
    // The two sizes are not connected to update(): no size makes a mapping unusable, and
    // settings() reads them when asked.
    spnChainLength->setValue(read.settings.chainLength);
    spnBusSize->setValue(read.settings.busSize);
    lblChainFound = new QLabel(this);
    lblChainFound->setObjectName("lblChainFound");
    lblBusFound = new QLabel(this);
    lblBusFound->setObjectName("lblBusFound");
    auto *chainLabel = new QLabel(QStringLiteral("SPI chain length:"), this);
    chainLabel->setBuddy(spnChainLength);
    auto *busLabel = new QLabel(QStringLiteral("I²C chips:"), this);
    busLabel->setBuddy(spnBusSize);
    sizes->addWidget(chainLabel, 0, 0);
    sizes->addWidget(spnChainLength, 0, 1);
    sizes->addWidget(lblChainFound, 0, 2);
    sizes->addWidget(busLabel, 1, 0);
    sizes->addWidget(spnBusSize, 1, 1);
    sizes->addWidget(lblBusFound, 1, 2);
    // Asked for only where the capture names no rate (askForRate).
    txtSampleRate = new QLineEdit(this);
    txtSampleRate->setObjectName("txtReplaySampleRate");
    txtSampleRate->setPlaceholderText(QStringLiteral("such as 24 MHz"));
    // The ampersand makes R the shortcut key, which moves the focus to the field through the buddy
    // set below.
    m_rateLabel = new QLabel(QStringLiteral("Sample &rate:"), this);
    m_rateLabel->setBuddy(txtSampleRate);
    m_rateNote = new QLabel(QStringLiteral("the capture names none"), this);
    m_rateNote->setObjectName("lblSampleRateNote");
    sizes->addWidget(m_rateLabel, 2, 0);
    sizes->addWidget(txtSampleRate, 2, 1);
    sizes->addWidget(m_rateNote, 2, 2);
    // Hidden until askForRate(); problem() and sampleRateHz() ignore the field until then too.
    for (QWidget *w : {static_cast<QWidget *>(m_rateLabel), static_cast<QWidget *>(txtSampleRate),
                       static_cast<QWidget *>(m_rateNote)})
        w->hide();
    connect(txtSampleRate, &QLineEdit::textChanged, this, &ReplayMappingDialog::update);
    sizes->setColumnStretch(2, 1);
    right->addLayout(sizes);

    lblNote = new WrappedLabel(note, this);
    lblNote->setObjectName("lblMappingNote");
    // An empty note is hidden, so it takes no room in the layout.
    lblNote->setVisible(!note.isEmpty());
    right->addWidget(lblNote);
    lblProblem = new WrappedLabel({}, this);
    lblProblem->setObjectName("lblMappingProblem");
    lblProblem->setStyleSheet(QStringLiteral("color: #c00000"));
    right->addWidget(lblProblem);
    right->addStretch(1);
    columns->addLayout(right, 2);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    cmdOk = buttons->button(QDialogButtonBox::Ok);
    cmdOk->setText(QStringLiteral("Replay"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Only now do all the widgets exist that update() reads and writes.
    update();
}

// Shows the rate's field and from then on makes OK depend on it. Called after the constructor,
// which leaves the field out of account.
void ReplayMappingDialog::askForRate(uint64_t givenHz)
{
    // Set before the text, because changing the text calls update(), which has to count the rate
    // already.
    m_askingRate = true;
    // A given rate is written out as text and then parsed like a typed one, so there is one path
    // from the field to the number.
    txtSampleRate->setText(givenHz ? QString::fromStdString(rateText(TimeUnit{1, givenHz})) : QString());
    for (QWidget *w : {static_cast<QWidget *>(m_rateLabel), static_cast<QWidget *>(txtSampleRate),
                       static_cast<QWidget *>(m_rateNote)})
        w->show();
    // Where the rate is still to be given, it is the first thing to type.
    if (!givenHz)
        txtSampleRate->setFocus();
    // Needed although the text is connected: setting an empty field to empty changes nothing and
    // sends no signal, and OK would stay enabled without a rate.
    update();
}

// Parsed anew from the field at each call, with blanks around the text ignored. 0 stands for no
// usable rate, which problem() relies on.
uint64_t ReplayMappingDialog::sampleRateHz() const
{
    uint64_t hz = 0;
    if (!m_askingRate || !parseSampleRate(txtSampleRate->text().trimmed().toStdString(), &hz))
        return 0;
    return hz;
}

// The lines come first: the rate is spoken of only once the mapping serves. update() shows this
// text and offers OK just when it is empty.
QString ReplayMappingDialog::problem() const
{
    const QString lines = mappingProblem(mapping(), m_read.header.channels);
    // One return for two cases: the text when the lines have a problem, and an empty one when they
    // serve and the rate is either not asked for or can be read.
    if (!lines.isEmpty() || !m_askingRate || sampleRateHz())
        return lines;
    // A field left empty gets an explanation, one with something else in it gets that text quoted
    // back, cut to 40 characters so that a long paste does not fill the dialog.
    return txtSampleRate->text().trimmed().isEmpty()
               ? QStringLiteral("The capture gives no time for its samples: type the rate they were taken at, as "
                                "24 MHz or 500 kHz.")
               : QStringLiteral("“%1” is not a sample rate: type one as 24 MHz, 500 kHz or 1000000 (in Hz).")
                     .arg(txtSampleRate->text().trimmed().left(40));
}

// Read from the widgets at each call, so there is no second copy of the choices to keep in step.
ChannelMapping ReplayMappingDialog::mapping() const
{
    ChannelMapping m;
    for (Role r : AllRoles) {
        const int index = m_roles[size_t(r)]->currentIndex();
        // Row 0 is "(none)" and -1 is no row at all, and both give None; row 3 gives channel 2.
        m.channel[size_t(r)] = index > 0 ? uint32_t(index - 1) : ChannelMapping::None;
        // A line stays marked as guessed only while it is on the channel first guessed for it.
        // Choosing another drops the mark, and going back to the first brings it back.
        m.guessed[size_t(r)] = m_initial.guessed[size_t(r)] && m.channel[size_t(r)] == m_initial.channel[size_t(r)];
    }
    m.loadActiveHigh = chkLoadActiveHigh->isChecked();
    return m;
}

// Starts from the settings of the reading, so whatever the dialog does not offer is carried over
// unchanged.
ReplaySettings ReplayMappingDialog::settings() const
{
    ReplaySettings s = m_read.settings;
    s.mapping = mapping();
    s.chainLength = spnChainLength->value();
    s.busSize = spnBusSize->value();
    return s;
}

// Runs after each change of a line, of LOAD's sense or of the rate, and brings the texts, the
// enabled state and OK in line with it. It must not change those inputs itself, or it would call
// itself again through their signals.
void ReplayMappingDialog::update()
{
    const ChannelMapping m = mapping();
    const QString why = problem();
    lblProblem->setText(why);
    lblProblem->setVisible(!why.isEmpty());
    cmdOk->setEnabled(why.isEmpty());
    // A control is enabled only while its lines are chosen. Disabled, it keeps its value, and
    // mapping() and settings() still return it.
    chkLoadActiveHigh->setEnabled(m.has(Role::Load));
    spnChainLength->setEnabled(m.spi());
    spnBusSize->setEnabled(m.i2c());

    // What the frames gave holds for the lines they were read with.
    const bool asRead = m_read.replayed && sameLines(m, m_read.mapping);
    QString chain, bus;
    // The order of the cases matters. Counts are shown only for the lines of the reading; after a
    // change the text says they are still to be found, and choosing the first lines again brings
    // the counts back. Without a length found, it tells frames that held no whole words from no
    // frames at all.
    if (!m.spi())
        chain = QStringLiteral("no SPI lines chosen");
    else if (!asRead)
        chain = QStringLiteral("found once read with these lines");
    else if (m_read.chainLengthFound)
        chain = QStringLiteral("found: %1 (the first frame of whole words held %2 bits)")
                    .arg(m_read.chainLength == 1 ? QStringLiteral("1 chip")
                                                 : QStringLiteral("%1 chips").arg(m_read.chainLength))
                    .arg(m_read.counts.firstWholeFrameBits);
    else
        chain = m_read.counts.frames ? QStringLiteral("no frame of whole words found")
                                     : QStringLiteral("no LOAD frame found");
    // The same order for the bus. Its chips are counted from 0x50, so the highest address is 0x4F
    // plus the count: 3 chips give 0x52, and 16 give 0x5F. Only the digits are put in upper case,
    // so the "0x" stays as it is.
    if (!m.i2c())
        bus = QStringLiteral("no I²C lines chosen");
    else if (!asRead)
        bus = QStringLiteral("found once read with these lines");
    else if (m_read.busSize > 0)
        bus = QStringLiteral("found: %1 (up to the highest address written, 0x%2)")
                  .arg(m_read.busSize == 1 ? QStringLiteral("1 chip") : QStringLiteral("%1 chips").arg(m_read.busSize))
                  .arg(QStringLiteral("%1").arg(0x4F + m_read.busSize, 2, 16, QLatin1Char('0')).toUpper());
    else
        bus = QStringLiteral("no chip answered at 0x50–0x5F");
    lblChainFound->setText(chain);
    lblBusFound->setText(bus);
}
