// What one run of the command-line program works with: the bus, the virtual chips it feeds, the settings, the output.
#pragma once

#include "core/board/virtual_board.h"
#include "core/board/virtual_board_link.h"
#include "core/bus/bus.h"

#include <atomic>
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <vector>

// The panel's chain settings: chip type, driver count, the driver written to and global writes.
struct BusSettings {
    bool spi = true; // KLD7140 chips on the SPI lines, else KLD7141 chips on the I2C lines
    int drivers = 1; // 1..16
    int driver = 1; // 1..drivers
    bool global = false; // every driver at once
    // Said on the command line rather than left at the default: the replay takes the chip type and
    // the chip count from the capture where they are not.
    bool typeGiven = false;
    bool driversGiven = false;
    bool operator==(const BusSettings &) const = default;
};

// Where results and messages go, and whether results may be coloured (a terminal).
struct CliOutput {
    std::ostream &out;
    std::ostream &err;
    bool colour = false;
};

class CliSession
{
public:
    // Writes go to the port at `base` on `bus`; the virtual chips see every write from now on.
    // `interrupted`, if given, becomes true when the user asks the program to stop (Ctrl-C).
    // `input` is standard input, for `run -`.
    CliSession(Bus &bus, int32_t base, CliOutput output, std::istream &input,
               const std::atomic<bool> *interrupted = nullptr);
    ~CliSession();
    CliSession(const CliSession &) = delete;
    CliSession &operator=(const CliSession &) = delete;

    Bus &bus() { return m_bus; }
    VirtualBoard &board() { return m_board; }
    std::ostream &out() { return m_output.out; }
    std::ostream &err() { return m_output.err; }
    std::istream &in() { return m_input; }
    bool colour() const { return m_output.colour; }
    int32_t base() const { return m_base; }

    // The bus settings from now on, and the virtual chips sized to match (chips keep what they hold).
    void apply(const BusSettings &settings);
    const BusSettings &settings() const { return m_settings; }

    // Watches the port for a loss: from now on a real port that stops serving is noted here.
    void watchPort();
    // Why the real port stopped serving, if it did; or why the bus of a chip type this run writes
    // does not serve while the port's other bus does (the Linux buses).
    std::optional<PortFault> lost() const;
    // What the serving port told while it served and that concerns this run's writes: chips that
    // did not answer or that a kernel driver holds, frames it could not send (`failed`: the writes
    // did not all arrive), and a chip type written to whose bus is "none" (the writes reached the
    // virtual chips only). Empty while nothing was told or the port is not watched.
    struct Notices {
        std::vector<PortFault> told;
        bool failed = false;
    };
    Notices notices() const;
    bool interrupted() const { return m_interrupted && m_interrupted->load(std::memory_order_relaxed); }
    // The flag itself, for a wait that must end when it is set (null: nothing sets it).
    const std::atomic<bool> *interruptFlag() const { return m_interrupted; }

private:
    Bus &m_bus;
    int32_t m_base;
    CliOutput m_output;
    std::istream &m_input;
    const std::atomic<bool> *m_interrupted;
    VirtualBoard m_board;
    VirtualBoardLink m_link;
    BusSettings m_settings;
    std::optional<PortFault> m_lost;
    int m_listener = 0;
    bool m_watching = false;
    bool m_wroteSpi = false, m_wroteI2c = false; // chip types in use since the port was watched
};
