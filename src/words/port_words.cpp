// Every sentence the user reads about a port failure, composed from the failure's facts.
#include "words/port_words.h"

#include "core/protocol/port_wiring.h"
#include "core/registers/hex_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

// The three values fill tryAgain, chooser and withoutSavedChoice by position, so their order must
// match the struct. Each is dropped into the middle of a sentence, as in "plug it in, then press
// Try again.", and so has no capital and no full stop.
ActionWords ActionWords::window() { return {"press Try again", "the Hardware… button", "Automatic is used"}; }

ActionWords ActionWords::commandLine()
{
    // The last phrase must read well after "so " and before " — choose the hardware again with",
    // which gives "so nothing is written — choose the hardware again with the --hardware option."
    return {"run the command again", "the --hardware option", "nothing is written"};
}

ActionWords ActionWords::hardwareDialog() { return {"press Try again", "this dialog", "Automatic is used"}; }

namespace
{
std::string errorText(int error) { return errorWords(error); }

std::string quotedOr(const std::string &holder, const char *unnamed)
{
    return holder.empty() ? std::string(unnamed) : "\"" + holder + "\"";
}

// "0x51 (driver 2)": a KLD7141's bus address, with the driver number the panel gives it.
std::string chipAddressText(int address)
{
    // Addresses on the bus have seven bits, so anything outside 0 to 0x7F is told in words. The
    // check also keeps a negative value away from the unsigned conversion below.
    if (address < 0 || address > 0x7F)
        return "an address not known";
    // Drivers are numbered from 1, so the first slave address is driver 1: 0x51 - 0x50 + 1 = 2.
    const int driver = address - PortWiring::I2cFirstSlave + 1;
    const std::string hex = "0x" + hexText(unsigned(address), 2);
    // An address outside the sixteen driver addresses is shown as bare hexadecimal. 0x60 would
    // count as driver 17, so it gets no driver number.
    return driver >= 1 && driver <= 16 ? hex + " (driver " + std::to_string(driver) + ")" : hex;
}

// "0x54–0x5F (drivers 5–16)": a run of KLD7141 bus addresses, with the drivers among them.
std::string chipRangeText(int first, int last)
{
    // A run of one chip takes the single form, "0x51 (driver 2)", and not a range with equal ends.
    if (first == last)
        return chipAddressText(first);
    // Cuts the run down to the sixteen driver addresses, for numbering the drivers only. For 0x4E
    // to 0x51, low is 0x50 and high is 0x51, which gives "(drivers 1–2)".
    const int low = std::max(first, int(PortWiring::I2cFirstSlave)),
              high = std::min(last, int(PortWiring::I2cFirstSlave) + 15);
    // The addresses shown are those of the whole run, not the cut one, so a chip outside the
    // driver range is still named.
    std::string text = "0x" + hexText(unsigned(first), 2) + "–0x" + hexText(unsigned(last), 2);
    // When the run lies wholly outside the driver range, low ends up above high and no drivers are
    // named: 0x60 to 0x62 gives low 0x60 and high 0x5F. A run that overlaps the range in one
    // address takes the singular "driver".
    if (low <= high)
        text += low == high ? " (driver " + std::to_string(low - PortWiring::I2cFirstSlave + 1) + ")"
                            : " (drivers " + std::to_string(low - PortWiring::I2cFirstSlave + 1) + "–"
                                  + std::to_string(high - PortWiring::I2cFirstSlave + 1) + ")";
    return text;
}

// "KLD7140 (SPI)": the chip type a bus serves.
std::string chipTypeText(ChipBus bus) { return bus == ChipBus::Spi ? "KLD7140 (SPI)" : "KLD7141 (I²C)"; }

// The group a chip type's devices are given to by the bench's udev rule.
const char *busGroup(ChipBus bus) { return bus == ChipBus::Spi ? "spi" : "i2c"; }

// "3 writes so far".
std::string timesText(int count, const char *what)
{
    // The plural is made by adding an "s", so `what` must be a singular noun that allows it. Zero
    // takes the plural too: "0 writes".
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// "1-0050": how sysfs names the chip at `address` on the bus of /dev/i2c-1 (lower-case hexadecimal).
std::string sysfsChipName(const std::string &device, int address)
{
    // Searches from the end, so a directory name that contains "i2c-" earlier in the path cannot
    // be mistaken for the bus.
    const size_t bus = device.rfind("i2c-");
    char suffix[8];
    // The mask keeps seven bits, so the suffix is five characters, "-0050" for 0x50, and fits the
    // buffer with its terminator.
    std::snprintf(suffix, sizeof suffix, "-%04x", unsigned(address) & 0x7F);
    // The four characters skipped are "i2c-" itself, which leaves the bus number. A path without
    // it gets the letter N where the number would stand.
    return (bus == std::string::npos ? std::string("N") : device.substr(bus + 4)) + suffix;
}
} // namespace

// What a field of the fault holds depends on its problem. `count` may be seconds, lines, writes,
// frames, characters or bytes; `holder` may be a program, a group or a kernel driver; `device` may
// even be a file or a plural phrase. Whoever fills in a fault must match the case that reads it
// here.
std::string portFaultText(const PortFault &f, const ActionWords &a)
{
    const std::string &device = f.device;
    const std::string addr = portAddressText(f.base);
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new problem without words. Such a value falls through to the general sentence at the end.
    switch (f.problem) {
    case PortProblem::None:
        return {};
    case PortProblem::NothingServes:
        return "No port backend serves " + addr + " in this run.";
    case PortProblem::UnknownBackend:
        return "the port backend \"" + f.detail + "\" is not part of this program.";
    case PortProblem::ServesOnlyWhenChosen:
        return device + " serves " + addr + " only when chosen with " + a.chooser + ".";
    case PortProblem::DeviceNotFound:
        return device + ": not found — plug it in, then " + a.tryAgain + ".";
    case PortProblem::DeviceBusy:
        return device + ": in use by " + quotedOr(f.holder, "another program") + " — close it, then " + a.tryAgain
               + ".";
    case PortProblem::OpenFailed:
        return device + ": could not be opened (" + f.detail + ").";
    case PortProblem::CallFailed:
        // Here `detail` comes before the error's words and both are shown. In DeviceLost below,
        // `detail` takes the place of the error's words.
        return device + ": " + (f.detail.empty() ? "" : f.detail + ": ") + errorText(f.error) + ".";
    case PortProblem::DeviceLost:
        return device + ": stopped answering (" + (f.detail.empty() ? errorText(f.error) : f.detail)
               + ") — was it unplugged? Plug it in and " + a.tryAgain + ".";
    case PortProblem::DeviceUnplugged:
        return device + ": unplugged — plug it in again, then " + a.tryAgain + ".";
    case PortProblem::DeviceNoAnswer:
        // `count` is the number of seconds waited.
        return device + ": did not answer within " + std::to_string(f.count) + " s — was it unplugged? Plug it in and "
               + a.tryAgain + ".";
    case PortProblem::NoParallelPortAt:
        return "No parallel port at " + addr + " on this computer."
               + (f.detail.empty() ? "" : " The kernel lists " + f.detail + ".");
    case PortProblem::NoParallelPortDevice:
        return device + ": no parallel port at " + addr
               + " (no such device; if the port exists, load the ppdev module: sudo modprobe ppdev).";
    case PortProblem::NoPpdevDevice:
        return device + ": the kernel has a parallel port at " + f.detail
               + " but no ppdev device for it — load the ppdev module: sudo modprobe ppdev.";
    case PortProblem::SavedDeviceMissing:
        // An empty `detail` means there is no listed port to offer, so the advice turns to the
        // ppdev module or other hardware. Otherwise `detail` is the list to choose from.
        if (f.detail.empty())
            return device + ": cannot be opened (" + errorText(f.error)
                   + "), and the kernel lists no parallel port on this computer — if one is fitted, load the ppdev "
                     "module (sudo modprobe ppdev) and "
                   + a.tryAgain + "; otherwise choose other hardware with " + a.chooser + ".";
        return device + ": cannot be opened (" + errorText(f.error) + "); the kernel lists " + f.detail
               + " — choose one of those with " + a.chooser + ".";
    case PortProblem::ParallelPortPermission:
        return device
               + ": permission denied — add your user to the lp group (sudo usermod -aG lp $USER) and log in again.";
    case PortProblem::ParallelPortHeld:
        return device
               + ": busy — another driver or program holds the port (usually the lp printer driver: sudo modprobe -r "
                 "lp).";
    case PortProblem::NotAParallelPort:
        return device + ": not a parallel port device.";
    case PortProblem::ParallelPortLost:
        return device + ": the port stopped working (" + errorText(f.error) + ").";
    case PortProblem::NoIoPrivilege:
        return "direct I/O at " + addr + ": " + errorText(f.error) + " (needs the I/O privilege).";
    case PortProblem::NoIoPortAccess:
        return "direct I/O at " + addr + ": this kernel offers no I/O port access.";
    case PortProblem::NothingAnswers:
        return "direct I/O: nothing answers at " + addr + ".";
    case PortProblem::NoIoPorts:
        return "direct I/O: this processor has no I/O ports.";
    case PortProblem::NoBitBangMode:
        return device
               + ": its chip does not support synchronous bit-bang mode — use an FT232R, FT245R, FT232H, FT2232H, "
                 "FT2232D or FT4232H adapter.";
    case PortProblem::NoSuchChannel:
        return device + ": the chip has no such channel.";
    case PortProblem::BitBangRefused:
        return device + ": the chip refused synchronous bit-bang mode (" + f.detail + ").";
    case PortProblem::AdapterPermission:
        return device
               + ": permission denied — install the bench's udev rule (70-kld-testbench-ftdi.rules, installed with the "
                 "package), then unplug the adapter and plug it in again.";
    case PortProblem::NoSuchGpioChip:
        return device + ": no such GPIO chip on this computer now — if it comes and goes (a USB GPIO board, a HAT's "
               + "overlay), connect it and " + a.tryAgain + "; otherwise choose another chip with " + a.chooser + ".";
    case PortProblem::GpioPermission:
        return device
               + ": permission denied — add your user to the gpio group (sudo usermod -aG gpio $USER) and log in "
                 "again, or install the bench's udev rule (70-kld-testbench-gpio.rules, part of the package) and "
                 "restart. The bench never needs root.";
    case PortProblem::NoSuchLine:
        // `count` is how many lines the chip has, and they are numbered from 0: a count of 54
        // reads "0 to 53".
        return device + " has no line " + f.line + " (chosen for " + f.role + "); its lines are 0 to "
               + std::to_string(f.count - 1) + ".";
    case PortProblem::LineChosenTwice:
        return "line " + f.line + " of " + device + " is chosen for both " + f.role + " and " + f.otherRole
               + " — each signal needs a line of its own.";
    case PortProblem::LineInUse:
        return f.line + " of " + device + " (for " + f.role + ") is in use by "
               + quotedOr(f.holder, "the kernel or another program") + " — free it, or choose another line with "
               + a.chooser + ".";
    case PortProblem::LineTaken:
        return "a chosen line of " + device + " was taken by another program just now — try again, or choose other "
               + "lines with " + a.chooser + ".";
    case PortProblem::LinesRefused:
        return device + " refused the chosen lines (" + errorText(f.error) + ").";
    case PortProblem::GpioLinesLost:
        return device + ": the GPIO lines stopped answering (" + errorText(f.error)
               + ") — the chip may be gone; when it is back, " + a.tryAgain + ".";
    case PortProblem::NoSpiDevice:
        return device
               + ": no such SPI device — enable the SPI interface (on a Raspberry Pi: dtparam=spi=on in "
                 "config.txt, then restart) and "
               + a.tryAgain + ", or choose another device with " + a.chooser + ".";
    case PortProblem::NoI2cBus:
        return device
               + ": no such I²C bus — load the i2c-dev module (sudo modprobe i2c-dev; on a Raspberry Pi also "
                 "dtparam=i2c_arm=on in config.txt) or plug the USB bridge in, then "
               + a.tryAgain + "; or choose another bus with " + a.chooser + ".";
    // The remedy depends on what is known of the device file: the group it belongs to, only a
    // description of its permissions, or neither. The tests go from the most exact remedy to the
    // most general.
    case PortProblem::BusPermission: {
        const std::string group = busGroup(f.chipBus);
        const std::string rule = "the bench's udev rule 70-kld-testbench-buses.rules (part of the package), which "
                                 "gives it to the "
                                 + group + " group and to the user logged in at the machine";
        // `holder` is the name of the device's group here, not a program. Since that group already
        // has access, joining it is enough and no udev rule is mentioned.
        if (!f.holder.empty())
            return device + ": permission denied — it belongs to the " + f.holder + " group (" + f.detail
                   + "): add your user to it (sudo usermod -aG " + f.holder
                   + " $USER) and log in again. The bench never needs root.";
        // With access for the owner alone, joining a group would not help until the rule has given
        // the device to one. The rule therefore comes first, and groupadd is named before usermod
        // because usermod needs the group to exist.
        if (!f.detail.empty())
            return device + ": permission denied — only its owner may open it (" + f.detail + "). Install " + rule
                   + ", then restart (or sudo udevadm control --reload && sudo udevadm trigger); working from "
                     "elsewhere (SSH), also add your user to the "
                   + group + " group (sudo groupadd --system " + group + " where there is none; sudo usermod -aG "
                   + group + " $USER) and log in again. The bench never needs root.";
        // Nothing is known about the file's owner or mode, so both ways are offered, using the
        // group that goes with the chip type's bus.
        return device + ": permission denied — install " + rule + ", and restart; or add your user to the " + group
               + " group (sudo usermod -aG " + group + " $USER) and log in again. The bench never needs root.";
    }
    case PortProblem::BusSetupRefused:
        return device + " refused " + f.detail + " (" + errorText(f.error) + ") — choose another device with "
               + a.chooser + ".";
    case PortProblem::NoI2cWrites:
        return device + ": this adapter sends neither plain I²C nor SMBus byte-data writes — choose another bus with "
               + a.chooser + ".";
    case PortProblem::BusTimedOut:
        // EBUSY is about the bus as a whole, so no chip is named. Any other error is told as a
        // timed-out transfer to `chipAddress`.
        return device + ": "
               + (f.error == EBUSY ? "the bus stayed busy"
                                   : "a transfer to " + chipAddressText(f.chipAddress) + " timed out")
               + " — a chip (or a short) is holding SDA or SCL low, or a chip stretches the clock longer than the "
                 "adapter waits. Check the wiring and the pull-ups, turn the chips' power off and on, then "
               + a.tryAgain + ".";
    // This is a caution about a bus that can still be chosen. The driver numbers follow from the
    // addresses: 0x57 - 0x50 + 1 = 8.
    case PortProblem::PcChipsetSmbus:
        return device
               + " is the PC's own SMBus (its chipset's controller): the memory modules answer there at 0x50–0x57, "
                 "the addresses of drivers 1–8, and a write can corrupt their settings EEPROMs. Choose it only if "
                 "the chips are wired to this bus.";
    case PortProblem::ChipNoAnswer:
        return device + ": no chip answered at " + chipAddressText(f.chipAddress)
               + " — check its address pins, power and wiring (" + timesText(f.count, "write") + " so far).";
    case PortProblem::ChipAddressBound:
        // `holder` is the kernel driver's name here. With it the whole unbind command can be
        // given, such as "echo 1-0050 | sudo tee …/unbind", where tee does the writing because
        // sudo would not cover a shell redirection. Without it the driver's directory is unknown,
        // so the text points at the chip's own "driver" entry in sysfs.
        return device + ": " + chipAddressText(f.chipAddress) + " belongs to "
               + (f.holder.empty() ? std::string("a kernel driver") : "the kernel's \"" + f.holder + "\" driver")
               + ", so the bench leaves it alone (" + timesText(f.count, "write") + " held back) — unbind it ("
               + (f.holder.empty() ? "see /sys/bus/i2c/devices/" + sysfsChipName(device, f.chipAddress) + "/driver"
                                   : "echo " + sysfsChipName(device, f.chipAddress)
                                         + " | sudo tee /sys/bus/i2c/drivers/" + f.holder + "/unbind")
               + ") or give the chip another address.";
    case PortProblem::FramesNotSent:
        return device + ": " + timesText(f.count, "frame")
               + " could not be sent as the port described them (a read, or a transaction this adapter cannot carry).";
    case PortProblem::NoSpiBusChosen:
        return "KLD7140 (SPI): no SPI device chosen — its writes reach the virtual chips only.";
    case PortProblem::NoI2cBusChosen:
        return "KLD7141 (I²C): no I²C bus chosen — its writes reach the virtual chips only.";
    case PortProblem::NoBlinkLineChosen:
        return "BLINK: no line chosen — the panel shows the virtual chips' BLINK.";
    // `device` must be a plural phrase that fits between "the" and "write", not a device path.
    case PortProblem::ChoiceIncomplete:
        return "the " + device + " write only to the buses named: choose the SPI device and the I²C bus (each may be "
               + "none) with " + a.chooser + ".";
    case PortProblem::ChoiceOutOfShape:
        return "the chosen hardware for " + portAddressName(f.base) + " cannot be used: its " + f.detail
               + " value is not one this program writes — choose again with " + a.chooser + ".";
    case PortProblem::SavedChoiceUnreadable:
        // A `count` other than zero is the length of a value that is too long. Zero means the
        // length is not the complaint, and the value is said to be out of shape.
        return "the saved choice for " + portAddressName(f.base) + " could not be read (its " + f.detail + " value "
               + (f.count ? "is " + std::to_string(f.count) + " characters long" : std::string("is out of shape"))
               + "), so " + a.withoutSavedChoice + " — choose the hardware again with " + a.chooser + ".";
    case PortProblem::SavedChoicesFileUnusable:
        // `device` is the saved choices' file. A size in `count` is told first, whatever else is
        // set; then an empty `detail` means the read failed with `error`; otherwise `detail`
        // completes the phrase "is …".
        return "the saved choice for " + portAddressName(f.base) + " could not be read: " + device + " "
               + (f.count            ? "is " + std::to_string(f.count) + " bytes, more than saved choices ever take"
                  : f.detail.empty() ? "cannot be read (" + errorText(f.error) + ")"
                                     : "is " + f.detail)
               + " — it is neither read nor written over, and " + a.withoutSavedChoice + ".";
    case PortProblem::HeldByOtherAddress: {
        // `chooser` carries its own leading space and closing full stop, so each of the three
        // returns below ends its sentence with it.
        const std::string holder = portAddressName(f.heldBy), chooser = " with " + a.chooser + ".";
        if (f.line.empty())
            return device + ": " + holder + " uses it — choose other hardware for " + portAddressName(f.base) + chooser;
        // With more than one line held, `line` is already a readable list of them. An empty
        // `line`, handled above, means that the device as a whole is in use.
        if (f.count > 1)
            return holder + " uses these lines of " + device + ": " + f.line + " — choose others" + chooser;
        return holder + " uses line " + f.line + " of " + device + " — choose another" + chooser;
    }
    }
    // Reached only by a problem value that has no case above.
    return device + ": the port stopped working.";
}

std::string portFailureMessage(const PortChoice &c, const ActionWords &actions)
{
    // A choice whose own fault is not set did not fall back. Its notice, if any, is not looked at
    // here; portStatusLine adds that.
    if (!c.fault.failed())
        return {};
    return portFaultText(c.fault, actions) + " Writes to " + portAddressText(c.base) + " now go to the simulated port.";
}

std::string portStatusLine(const PortChoice &c, const ActionWords &actions)
{
    // The line is built in two parts: how the address is served, then the choice's notice. The two
    // are independent, so a port that serves well can still carry a notice.
    std::string line = "Port " + portAddressText(c.base) + ": ";
    // After a try again, say how it went; a port lost later is a new story.
    const bool triedAgain = c.attempts > 1 && c.failure() != PortFailure::Lost;
    // The first attempt counts as 1, so `attempts` of 2 with no fault reads "tried again, now
    // served by …". A lost port has triedAgain false and takes the plain failure branch, however
    // many attempts there were.
    if (triedAgain && !c.fault.failed())
        line += "tried again, now served by " + c.backendName + ".";
    else if (triedAgain)
        line += c.backendName + " — tried again, still failing: " + portFailureMessage(c, actions);
    else if (c.fault.failed())
        line += c.backendName + " — " + portFailureMessage(c, actions);
    else
        line += c.backendName + ".";
    if (c.notice.failed()) {
        std::string notice = portFaultText(c.notice, actions);
        // Many fault sentences start in lower case because they usually follow a dash or a colon;
        // here one follows a full stop. The cast matters because toupper is undefined for a
        // negative char. A device path is unchanged, as "/" has no upper case.
        notice[0] = char(std::toupper(static_cast<unsigned char>(notice[0])));
        line += " " + notice;
    }
    return line;
}

// The address range is the same as in the PcChipsetSmbus sentence, and the two should be changed
// together.
std::string pcSmbusMark() { return "the PC's own SMBus: memory modules at 0x50–0x57"; }

// Lines keep the order of the notices, except that the silent chips of one device are gathered
// where the first of them stands.
std::string portNoticesText(const std::vector<PortFault> &notices, const ActionWords &actions)
{
    std::vector<std::string> lines;
    // Marks the notices already told as part of an earlier gathering, so the outer loop passes
    // over them.
    std::vector<bool> said(notices.size());
    for (size_t i = 0; i < notices.size(); ++i) {
        if (said[i])
            continue;
        const PortFault &notice = notices[i];
        if (notice.problem != PortProblem::ChipNoAnswer) {
            // A bus that does not serve, told for the chip type it was chosen for.
            const bool busDown = notice.failed() && notice.chipBus != ChipBus::None;
            // The lead-in names the chip type, since the fault's own sentence may tell only of a
            // device path.
            lines.push_back((busDown ? chipTypeText(notice.chipBus) + " writes reach the virtual chips only. " : "")
                            + portFaultText(notice, actions));
            continue;
        }
        // Every chip of this bus that did not answer, by address; a run of them, each unanswered
        // as often, is one line.
        std::vector<std::pair<int, int>> silent; // address, count
        // Starting at i is enough: an earlier silent chip on the same device would have gathered
        // this one and marked it as said. The first round takes in notice i itself.
        for (size_t j = i; j < notices.size(); ++j)
            if (notices[j].problem == PortProblem::ChipNoAnswer && notices[j].device == notice.device) {
                silent.emplace_back(notices[j].chipAddress, notices[j].count);
                said[j] = true;
            }
        // Pairs sort by address first, which brings neighbouring addresses together for the search
        // for runs, whatever order the notices came in.
        std::sort(silent.begin(), silent.end());
        for (size_t first = 0; first < silent.size();) {
            size_t last = first;
            // A run grows while the next address is exactly one higher and has the same count as
            // the run's first chip. With 0x51 and 0x52 at 3 writes and 0x53 at 5, the first run is
            // 0x51 to 0x52, and 0x53 gets a line of its own.
            while (last + 1 < silent.size() && silent[last + 1].first == silent[last].first + 1
                   && silent[last + 1].second == silent[first].second)
                ++last;
            // A copy keeps the device and the problem, while the address and count become those of
            // the run's first chip. The gathered notice itself may belong to another address after
            // sorting.
            PortFault one = notice;
            one.chipAddress = silent[first].first;
            one.count = silent[first].second;
            // A single chip uses the ordinary ChipNoAnswer sentence. The plural one is written out
            // here, so a change to the advice in one belongs in the other too.
            lines.push_back(first == last ? portFaultText(one, actions)
                                          : notice.device + ": no chip answered at "
                                                + chipRangeText(silent[first].first, silent[last].first)
                                                + " — check their address pins, power and wiring ("
                                                + timesText(one.count, "write") + " to each so far).");
            // The next run starts just past this one. As `last` is at least `first`, the loop
            // moves on each time and ends.
            first = last + 1;
        }
    }
    // The line break goes in front of a line once there is text before it, so the result has no
    // trailing break and stays empty when there are no notices.
    std::string text;
    for (const std::string &line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}
