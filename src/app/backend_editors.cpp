// Which backend brings which editor: the USB adapters their pin table, the GPIO lines their line chooser, the Linux buses their bus chooser.
#include "app/backend_editors.h"

#include "core/ports/gpio_lines/backend.h"
#include "core/ports/linux_buses/backend.h"
#include "core/ports/usb_bitbang/backend.h"
#include "ui/hardware/gpio_lines_editor.h"
#include "ui/hardware/linux_buses_editor.h"
#include "ui/hardware/usb_pin_table.h"

BackendEditors standardBackendEditors()
{
    BackendEditors editors;
    editors.add<UsbBitBangFactory>([](UsbBitBangFactory &factory, const EditorContext &context, QWidget *parent) {
        return new UsbPinTable(factory, context, parent);
    });
    editors.add<GpioLinesFactory>([](GpioLinesFactory &factory, const EditorContext &context, QWidget *parent) {
        return new GpioLinesEditor(factory, context, parent);
    });
    editors.add<LinuxBusFactory>([](LinuxBusFactory &factory, const EditorContext &context, QWidget *parent) {
        return new LinuxBusesEditor(factory, context, parent);
    });
    return editors;
}
