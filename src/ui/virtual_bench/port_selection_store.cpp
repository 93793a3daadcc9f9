// Port choices in the user's settings (~/.config/kld-testbench/kld-testbench.conf).
#include "ui/virtual_bench/port_selection_store.h"

#include "core/bus/bus_state.h"

#include <QSettings>

namespace
{

// Keeps one settings group per port address, with the backend and the device as two strings.
// Saving and reading build the same group name from the address, and the restore step passes on
// only choices that are not automatic.
QSettings settings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "kld-testbench", "kld-testbench");
}

QString group(int32_t base) { return "ports/" + QString::fromStdString(portAddressText(base)); }

} // namespace

PortSelection savedPortSelection(int32_t base)
{
    QSettings s = settings();
    s.beginGroup(group(base));
    return {s.value("backend").toString().toStdString(), s.value("device").toString().toStdString()};
}

void savePortSelection(int32_t base, const PortSelection &selection)
{
    QSettings s = settings();
    // Automatic is stored as the absence of the group, so removing it also drops both keys of an
    // earlier choice.
    if (selection.automatic()) {
        s.remove(group(base));
        return;
    }
    s.beginGroup(group(base));
    s.setValue("backend", QString::fromStdString(selection.factoryId));
    s.setValue("device", QString::fromStdString(selection.candidateId));
}

void restorePortSelections(PortAccess &access)
{
    for (int32_t base : {int32_t(Lpt1Address), int32_t(Lpt2Address)}) {
        const PortSelection saved = savedPortSelection(base);
        if (!saved.automatic())
            access.select(base, saved);
    }
}
