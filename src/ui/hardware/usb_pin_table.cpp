// The pin table widget, filled from the core's pin names so it always matches the backend.
#include "ui/hardware/usb_pin_table.h"

#include "core/ports/usb_bitbang/backend.h"
#include "ui/common/wrapped_label.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{
// What the family's pins drive and take, against the chips' supply V+ (they run from 2.7 V to
// 5.5 V) and the diagram's pull-ups to V+.
QString logicLevelText(UsbChipFamily family)
{
    const QString name = QString::fromStdString(usbChipFamilyName(family));
    // The switch has no default label, so a compiler can warn when a new level is added without a
    // text. An unknown level gives an empty string, which leaves the label blank.
    switch (usbPinLevel(family)) {
    case UsbPinLevel::Fixed3V3:
        return QStringLiteral("Logic levels: the %1 drives its pins at 3.3 V, and its inputs take 5 V. The chips' "
                              "supply V+ may be 3.3 V or 5 V (BLINK's pull-up to V+ is safe for the adapter); with "
                              "V+ above 3.6 V, check that the chips take 3.3 V as a high level, or put level "
                              "shifters between the adapter and the chips.")
            .arg(name);
    case UsbPinLevel::Vccio:
        return QStringLiteral("Logic levels: the %1 drives and reads its pins at the voltage of its VCCIO pin (3.3 V "
                              "or 5 V, as the adapter board wires it). Run the chips' supply V+ and the diagram's "
                              "pull-ups at that voltage, or set VCCIO to match V+.")
            .arg(name);
    case UsbPinLevel::Unknown:
        break;
    }
    return {};
}
} // namespace

UsbPinTable::UsbPinTable(UsbBitBangFactory &factory, const EditorContext &context, QWidget *parent)
    : BackendEditor(parent), m_family(factory.familyOf(context.device))
{
    // Not plugged in now: the family its choice remembers.
    if (m_family == UsbChipFamily::Unknown)
        m_family = UsbBitBangFactory::familyIn(context.settings);
    // The channel is taken from the device's address, not from the settings, so it does not depend
    // on which of the two sources gave the family.
    build(UsbBitBangFactory::channelOf(context.device));
}

// Shows a family and channel given directly, with no device to look up and no remembered settings
// to fall back on.
UsbPinTable::UsbPinTable(UsbChipFamily family, int channel, QWidget *parent) : BackendEditor(parent), m_family(family)
{
    build(channel);
}

// Stores the family found at construction. familyIn() reads it back from the saved settings when
// the adapter is not plugged in.
std::string UsbPinTable::settings() const { return UsbBitBangFactory::settingsFor(m_family); }

void UsbPinTable::build(int channel)
{
    setObjectName("usbPinTable");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // An unknown chip and one without the needed mode both count zero channels and get a sentence
    // instead of a table. The early return leaves `table` and `lblLogicLevel` null, which callers
    // must allow for.
    if (usbChannelCount(m_family) == 0) {
        auto *none = new WrappedLabel(
            m_family == UsbChipFamily::Unknown
                ? QStringLiteral("No pin table yet: nothing is known of this adapter's chip. It shows once the "
                                 "adapter is connected.")
                : QStringLiteral("No pin table: this adapter's chip has no synchronous bit-bang mode."),
            this);
        none->setObjectName("lblNoPinTable");
        layout->addWidget(none);
        return;
    }
    QString caption = QStringLiteral("Wiring for the %1").arg(QString::fromStdString(usbChipFamilyName(m_family)));
    if (usbChannelCount(m_family) > 1)
        caption += QStringLiteral(", channel %1").arg(QChar('A' + channel));
    auto *heading = new QLabel(caption + ':', this);
    layout->addWidget(heading);

    // Each line of the bench's wiring on the adapter pin of its bit, then ground.
    table = new QTableWidget(PortWiring::LineCount + 1, 4, this);
    table->setObjectName("tblPins");
    table->setHorizontalHeaderLabels({QStringLiteral("Adapter pin"), QStringLiteral("Data bit"),
                                      QStringLiteral("Signal"), QStringLiteral("DB-25 pin")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    // Runs up to and including LineCount: that extra last row is ground, which has no entry in
    // PortWiring::Lines and must not index it.
    for (int r = 0; r <= PortWiring::LineCount; ++r) {
        QStringList cells;
        if (r == PortWiring::LineCount) {
            // Bit -1 asks usbPinName() for the ground pin, as ground belongs to no data bit.
            cells = {QString::fromStdString(usbPinName(m_family, channel, -1)), QStringLiteral("—"),
                     QStringLiteral("ground"), QString::fromUtf8(PortWiring::GroundPins)};
        } else {
            const PortWiring::Line &line = PortWiring::Lines[r];
            QString signal = QString::fromLatin1(line.name);
            if (line.throughTransistor)
                signal += QStringLiteral(" (through the transistor)");
            if (line.input)
                signal += QStringLiteral(" (input)");
            // The pin and the "D" number come from the line's own bit, not from the row, so the
            // rows may follow any order of the wiring table. A line can carry both suffixes, the
            // transistor first.
            cells = {QString::fromStdString(usbPinName(m_family, channel, line.bit)),
                     QStringLiteral("D%1").arg(line.bit), signal, QString::number(line.db25Pin)};
        }
        for (int c = 0; c < cells.size(); ++c)
            table->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    // Only after filling, because the widths are measured from the cells' contents. The last
    // column then takes whatever width is left.
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the scroll bar off, rows that did not fit would be out of reach, so the minimum height
    // covers the header, all the rows and the frame at top and bottom. A 24-pixel header, rows
    // totalling 300 and a 1-pixel frame give 326. The vertical header is hidden but still knows
    // the rows' total length.
    table->setMinimumHeight(table->horizontalHeader()->height() + table->verticalHeader()->length()
                            + 2 * table->frameWidth());
    layout->addWidget(table);

    auto *note = new WrappedLabel(QStringLiteral("The I²C transistor stage and the resistor networks stay as drawn in "
                                                 "the connection diagram; only the DB-25 connector is replaced by the "
                                                 "adapter's pins. Pins D5 and D7 are left as inputs."),
                                  this);
    note->setObjectName("lblWiringNote");
    layout->addWidget(note);

    lblLogicLevel = new WrappedLabel(logicLevelText(m_family), this);
    lblLogicLevel->setObjectName("lblLogicLevel");
    layout->addWidget(lblLogicLevel);
}
