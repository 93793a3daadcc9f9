// The one thing the program remembers between runs: which hardware the user chose for each port address.
#pragma once

#include "core/ports/port_access.h"

#include <cstdint>

// The choice saved for `base`, automatic when none was saved.
PortSelection savedPortSelection(int32_t base);
// Saves the choice for `base` in the user's settings; automatic clears it.
void savePortSelection(int32_t base, const PortSelection &selection);
// Gives `access` the saved choices for LPT1 and LPT2 (each chosen at once; automatic needs nothing).
void restorePortSelections(PortAccess &access);
