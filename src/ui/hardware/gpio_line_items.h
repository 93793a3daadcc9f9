// A GPIO chip's lines as the chooser lists them: the kernel's names and who holds each, shared by the GPIO lines editor and the Linux buses' BLINK line.
#pragma once

#include "core/ports/gpio/chip.h"

#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class PortChooser;
class QComboBox;

// Who holds lines of one chip, as the chooser tells them apart: the choice the address serves with
// now (its lines are given back before a new choice is opened, so they count as free), and the
// other address (refused by the port chooser's rule). Any other holder is in the line's own info.
struct GpioLineHolders {
    std::vector<unsigned> here;
    std::map<unsigned, int32_t> elsewhere; // line → the address holding it

    // The lines of `chip` held by `base`'s serving choice and by the other addresses.
    static GpioLineHolders of(const PortChooser &chooser, int32_t base, const std::string &chip);
    bool heldHere(unsigned offset) const;
    // " — used by LPT2", " — this choice", " — in use by "spi1 CS1"", or empty for a free line.
    QString text(unsigned offset, const GpioLineInfo &line) const;
};

// Lists `lines` in `box`, each with its offset as the item's data: "17  GPIO17", with who holds
// it; a line another holds is in red.
void listGpioLines(QComboBox *box, const std::vector<GpioLineInfo> &lines, const GpioLineHolders &holders);
