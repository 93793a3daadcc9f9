// Which backend brings which editor: the USB adapters their pin table, the GPIO lines their line chooser.
#include "app/backend_editors.h"

#include "core/ports/gpio_lines_backend.h"
#include "core/ports/usb_bitbang_backend.h"
#include "ui/hardware/gpio_lines_editor.h"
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
    return editors;
}
