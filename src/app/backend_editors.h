// The editors of the backends that bring settings into the hardware chooser, registered beside the backend list.
#pragma once

#include "ui/hardware/backend_editor.h"

// One line per backend with an editor (the backends themselves are listed in
// core/ports/backend_list.cpp). A new backend with settings adds its editor here.
BackendEditors standardBackendEditors();
