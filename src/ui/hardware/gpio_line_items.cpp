// Listing a GPIO chip's lines for the chooser, with who holds each.
#include "ui/hardware/gpio_line_items.h"

#include "core/ports/port_chooser.h"

#include <QColor>
#include <QComboBox>

#include <algorithm>

// Builds a snapshot of who holds a chip's lines and turns it, with the kernel's line info, into
// combo box items. The chooser's claims fill two sets, one for this address's choice and one for
// other addresses. The item text and colour are then worked out per line from those sets first and
// the kernel's info last. Nothing here follows later changes, so a new state needs a new snapshot.
GpioLineHolders GpioLineHolders::of(const PortChooser &chooser, int32_t base, const std::string &chip)
{
    GpioLineHolders holders;
    const PortSelection current = chooser.selection(base);
    const PortChoice *serving = chooser.choice(base);
    // Claims count as held here only while the selected backend is the one serving and has no
    // fault; otherwise `here` stays empty.
    if (const PortBackendFactory *factory = chooser.factory(current.factoryId);
        factory && serving && serving->factoryId == current.factoryId && !serving->fault.failed())
        for (const PortClaim &claim : factory->claims(current.device, current.settings))
            if (claim.device == chip && !claim.line.empty())
                holders.here.push_back(unsigned(std::stoul(claim.line)));
    for (const auto &[other, claim] : chooser.claimsElsewhere(base))
        if (claim.device == chip && !claim.line.empty())
            holders.elsewhere[unsigned(std::stoul(claim.line))] = other;
    return holders;
}

bool GpioLineHolders::heldHere(unsigned offset) const
{
    return std::find(here.begin(), here.end(), offset) != here.end();
}

QString GpioLineHolders::text(unsigned offset, const GpioLineInfo &line) const
{
    // The order decides: a line in `here` that the kernel also reports as used reads "this
    // choice", not "in use by".
    if (const auto it = elsewhere.find(offset); it != elsewhere.end())
        return QStringLiteral(" — used by %1").arg(QString::fromStdString(portAddressName(it->second)));
    if (heldHere(offset))
        return QStringLiteral(" — this choice");
    if (line.used)
        return QStringLiteral(" — in use by ")
               + (line.consumer.empty() ? QStringLiteral("the kernel or another program")
                                        : QStringLiteral("\"%1\"").arg(QString::fromStdString(line.consumer)));
    return {};
}

void listGpioLines(QComboBox *box, const std::vector<GpioLineInfo> &lines, const GpioLineHolders &holders)
{
    for (unsigned offset = 0; offset < lines.size(); ++offset) {
        const GpioLineInfo &line = lines[offset];
        QString text = QString::number(offset);
        if (!line.name.empty())
            text += QStringLiteral("  ") + QString::fromStdString(line.name);
        const QString held = holders.text(offset, line);
        // The offset goes in as item data, so a caller can find a line without parsing its text.
        box->addItem(text + held, offset);
        if (!held.isEmpty() && !holders.heldHere(offset))
            box->setItemData(box->count() - 1, QColor(160, 0, 0), Qt::ForegroundRole);
    }
}
