// The pin table widget, filled from the core's pin names so it always matches the backend.
#include "ui/virtual_bench/usb_pin_table.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

// Builds the whole widget once from a chip family and a channel, and keeps no state beyond the
// public table pointer. A family without channels gets a single message; otherwise a caption, a
// read-only table and a note are stacked. The rows pair the shared wiring table with the pin names
// for that family and channel.
UsbPinTable::UsbPinTable(UsbChipFamily family, int channel, QWidget *parent) : QWidget(parent)
{
    setObjectName("usbPinTable");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Returning here leaves table null, so callers must check it before use.
    if (usbChannelCount(family) == 0) {
        auto *none =
            new QLabel(QStringLiteral("No pin table: this adapter's chip has no synchronous bit-bang mode."), this);
        none->setWordWrap(true);
        layout->addWidget(none);
        return;
    }
    QString caption = QStringLiteral("Wiring for the %1").arg(QString::fromStdString(usbChipFamilyName(family)));
    // Channels count from zero: 0 shows as A, 1 as B.
    if (usbChannelCount(family) > 1)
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
    // The bound is inclusive: the pass after the last wiring line fills the extra row for ground.
    for (int r = 0; r <= PortWiring::LineCount; ++r) {
        QStringList cells;
        if (r == PortWiring::LineCount) {
            // Ground has no data bit, so -1 is passed in place of a bit number.
            cells = {QString::fromStdString(usbPinName(family, channel, -1)), QStringLiteral("—"),
                     QStringLiteral("ground"), QString::fromUtf8(PortWiring::GroundPins)};
        } else {
            const PortWiring::Line &line = PortWiring::Lines[r];
            QString signal = QString::fromLatin1(line.name);
            if (line.throughTransistor)
                signal += QStringLiteral(" (through the transistor)");
            if (line.input)
                signal += QStringLiteral(" (input)");
            cells = {QString::fromStdString(usbPinName(family, channel, line.bit)), QStringLiteral("D%1").arg(line.bit),
                     signal, QString::number(line.db25Pin)};
        }
        // The table takes ownership of each item.
        for (int c = 0; c < cells.size(); ++c)
            table->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    // Done after the cells are filled, since the widths come from their contents.
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the vertical scroll bar off, the minimum height has to cover the header, all rows and
    // both frame edges, or the last rows could be out of sight. The hidden vertical header still
    // supplies the summed row heights.
    table->setMinimumHeight(table->horizontalHeader()->height() + table->verticalHeader()->length()
                            + 2 * table->frameWidth());
    layout->addWidget(table);

    auto *note = new QLabel(QStringLiteral("The I²C transistor stage and the resistor networks stay as drawn in the "
                                           "connection diagram; only the DB-25 connector is replaced by the adapter's "
                                           "pins. Pins D5 and D7 are left as inputs."),
                            this);
    note->setObjectName("lblWiringNote");
    note->setWordWrap(true);
    layout->addWidget(note);
}
