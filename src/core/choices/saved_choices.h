// The hardware choices remembered between runs, one per port address: read with every value checked, written without harm.
#pragma once

#include "core/ports/port_backend_factory.h"
#include "core/ports/port_fault.h"

#include <cstdint>
#include <string>

// The user's choice of hardware for LPT1 and LPT2, kept in one small file (by default
// ~/.config/kld-testbench/kld-testbench.conf) as {backend id, device, settings} per address:
//
//     [ports]
//     0x378\backend=gpio-lines
//     0x378\device=/dev/gpiochip0
//     0x378\settings="lines=17,27,22,23,24,25;i2c=transistor"
//
// Reading never blocks or grows with what it finds: only a regular file is opened, and only up to
// MaxFileBytes; each value must have the shape and length a choice has. What cannot be read is a
// fault (SavedChoicesFileUnusable, SavedChoiceUnreadable), and Automatic stands in its place. A
// file that cannot be read is never written over either. Plain C++: the window and the command
// line read the same choices.
class SavedChoices
{
public:
    // The most a file of saved choices may hold; anything larger is not ours.
    static constexpr long MaxFileBytes = 64 * 1024;
    // The longest backend id, device and settings values a choice may have.
    static constexpr size_t MaxIdLength = 32;
    static constexpr size_t MaxDeviceLength = 256;
    static constexpr size_t MaxSettingsLength = 512;

    // The choices in the file at `path`; nothing is read until asked.
    explicit SavedChoices(std::string path);
    // $XDG_CONFIG_HOME/kld-testbench/kld-testbench.conf, where XDG_CONFIG_HOME defaults to
    // ~/.config.
    static std::string defaultPath();
    const std::string &path() const { return m_path; }

    // What is saved for `base`: the choice (automatic when none is saved) or why it could not be
    // read (then `choice` is automatic).
    struct Read {
        PortSelection choice;
        PortFault problem;
    };
    Read read(int32_t base) const;
    // Why the file can be neither read nor written (not a regular file, too large); kind None
    // when it can, or when it does not exist yet.
    PortFault fileProblem() const;
    // Remembers `choice` for `base` (automatic forgets it), keeping everything else the file
    // holds. Returns why it could not (the file unusable, the folder or disk refusing); kind None
    // when saved.
    PortFault save(int32_t base, const PortSelection &choice);

private:
    std::string m_path;
};

// What is saved for `base`, in its factory's form of today (fromEarlierForm). A choice its factory
// finds out of shape is unreadable too; then the choice is automatic and `problem` says why. A
// backend none of `factories` knows is passed on as it is, for its refusal to name.
SavedChoices::Read savedChoiceFor(const PortBackendFactories &factories, const SavedChoices &saved, int32_t base);

// Gives `chooser` (what chooses the backend per address: its factories() and select()) the
// choices saved for LPT1 and LPT2, each in its factory's form of today. A choice that could not be
// read, or that its factory finds out of shape, is not used: Automatic serves that address, and
// its choice's notice says why.
template <class Chooser> void restoreSavedChoices(Chooser &chooser, const SavedChoices &saved)
{
    for (const int32_t base : {Lpt1Base, Lpt2Base}) {
        const SavedChoices::Read read = savedChoiceFor(chooser.factories(), saved, base);
        if (read.problem.failed())
            chooser.select(base, {}, read.problem);
        else if (!read.choice.automatic())
            chooser.select(base, read.choice);
    }
}
