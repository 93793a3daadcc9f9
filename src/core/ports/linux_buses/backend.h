// The chips on the kernel's own SPI and I²C buses (spidev, i2c-dev): each register write's frames as real transfers, the chips' acknowledge told, and the factory that opens them.
#pragma once

#include "core/ports/device_calls.h"
#include "core/ports/framed_backend.h"
#include "core/ports/gpio/chip.h"
#include "core/ports/linux_buses/device_list.h"
#include "core/ports/linux_buses/settings.h"
#include "core/ports/port_backend_factory.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the Linux buses keep for the whole run of the program, across every backend their factory
// opens (a Try again makes a new one): each chip address told about, with its count, so an
// address is told once per run however often it fails; and whether it still stands (a chip that
// answers again, an address whose driver let it go, is no longer told).
class LinuxBusRecord
{
public:
    LinuxBusRecord() { m_told.reserve(64); }

    // A transaction to `address` on `bus` went unanswered (errno `error`).
    void unanswered(const std::string &bus, uint8_t address, int error)
    {
        note(PortProblem::ChipNoAnswer, bus, address, error, {});
    }
    // A transaction to `address` was held back: the kernel driver `driver` holds that address.
    void heldBack(const std::string &bus, uint8_t address, const std::string &driver)
    {
        note(PortProblem::ChipAddressBound, bus, address, 0, driver);
    }
    // A transaction to `address` on `bus` went out and was answered: what was told of it is past.
    void answered(const std::string &bus, uint8_t address);
    // `bus` was opened afresh (a Try again, a new choice): what was told of its chips is past
    // until they fail again, and then counted on.
    void reopened(const std::string &bus);
    // A frame `device` cannot carry as the port described it.
    void notSent(const std::string &device) { note(PortProblem::FramesNotSent, device, -1, 0, {}); }

    // What still stands about `device`, each with its count, in the order first told.
    std::vector<PortFault> notices(const std::string &device) const;
    // How many notices were told in this run: grows by one for each new address or kind.
    int count() const { return int(m_told.size()); }

private:
    struct Told {
        PortProblem problem;
        std::string device;
        int address;
        int error;
        std::string holder;
        uint64_t count;
        bool standing;
    };
    void note(PortProblem problem, const std::string &device, int address, int error, const std::string &holder);

    std::vector<Told> m_told;
};

class LinuxBusBackend final : public FramedBackend
{
public:
    // The name the BLINK line is requested under, which other programs see as their consumer.
    static constexpr const char *Consumer = "kld-testbench";

    // Opens what `settings` names for the port address `base`: the SPI device set to mode 0, 8
    // bits per word and the clock; the I²C bus, asking it whether it speaks plain I²C or only
    // SMBus; the BLINK line as an input. Each bus serves or fails on its own: one that cannot be
    // opened is told for its chip type while the other serves; the backend fails only when no
    // bus chosen can serve (or the BLINK line cannot be had), saying what is wrong and what to do.
    // (The port layer never lets two addresses share a bus: the factory's claims.)
    static PortProbe open(const LinuxBusSettings &settings, int32_t base, DeviceCalls &calls, const GpioSystem &gpio,
                          const LinuxBusTrees &trees, std::shared_ptr<LinuxBusRecord> record);
    ~LinuxBusBackend() override;

    bool hasBlinkLine() const override { return m_blink != nullptr; }
    bool healthy() const override;
    bool partlyFailed() const override { return m_spi.fault.failed() || m_i2c.fault.failed(); }
    PortFault failure() const override;
    std::string describe() const override;
    std::vector<PortFault> notices() const override;
    int noticeCount() const override { return m_record->count() + m_busFailures; }

protected:
    void sendFrames(std::span<const BusFrame> frames) override;
    bool readBlinkLine() override;

private:
    // One of the two buses: its descriptor while it serves, why it does not.
    struct Bus {
        int fd = -1;
        PortFault fault;
    };

    LinuxBusBackend(const LinuxBusSettings &settings, int32_t base, DeviceCalls &calls, const LinuxBusTrees &trees,
                    std::shared_ptr<LinuxBusRecord> record);
    PortFault openSpi();
    PortFault openI2c();
    // The bus failed with `fault`: what it held is given back and its chip type told.
    void busFailed(Bus &bus, PortFault fault);
    PortFault openFailure(const std::string &device, int error, PortProblem missing, ChipBus chipBus);
    void sendSpi(const BusFrame &frame);
    void sendI2c(const BusFrame &frame);
    // Whether a failed I²C transfer means the chip did not answer; anything else loses the bus.
    void transferFailed(const BusFrame &frame, int error);
    void lose(Bus &bus, const std::string &device, ChipBus chipBus, int error, int chipAddress = -1);

    LinuxBusSettings m_settings;
    int32_t m_base;
    DeviceCalls &m_calls;
    LinuxBusTrees m_trees; // where the drivers that hold chip addresses are looked up
    std::shared_ptr<LinuxBusRecord> m_record;
    Bus m_spi;
    Bus m_i2c;
    bool m_plainI2c = false; // I2C_RDWR; else SMBus byte-data writes
    int m_busFailures = 0; // the buses that have failed, each a notice once
    std::unique_ptr<GpioChip> m_blink; // its destruction gives the line back
    std::string m_blinkName; // "gpiochip0 line 25"
    int m_blinkError = 0; // the BLINK line stopped reading: the whole backend is lost
    PortFault m_lost; // why it stopped serving, once it has
};

// Serves an address with the kernel's SPI and I²C buses. Only when the user chose it, and only the
// buses the user named: what is wired to a board's buses is not known, and a PC's first I²C bus
// is its memory modules'.
class LinuxBusFactory final : public PortBackendFactory
{
public:
    static constexpr const char *Id = "linux-buses";
    // The one device the factory lists; what it opens is in the settings (LinuxBusSettings text),
    // which a choice must give.
    static constexpr const char *Device = "buses";

    // Reaches the devices through `calls` and the BLINK line through `gpio` (the real ones in the
    // program, fakes in the tests), the kernel's lists under `trees`.
    LinuxBusFactory(DeviceCalls &calls, const GpioSystem &gpio, LinuxBusTrees trees)
        : m_calls(calls), m_gpio(gpio), m_trees(std::move(trees)), m_record(std::make_shared<LinuxBusRecord>())
    {
    }

    std::string id() const override { return Id; }
    std::string name() const override { return "Linux buses (spidev, i2c-dev)"; }
    bool servesAutomatically() const override { return false; }
    // Refuses: the backend alone names no bus (ChoiceIncomplete).
    PortProbe probe(int32_t base) override;
    // "Linux buses", with the SPI devices and I²C buses the kernel lists; opens nothing.
    std::vector<PortCandidate> candidates(int32_t base) const override;
    // One whole choice per SPI device and per I²C bus the kernel lists, the other bus none, no
    // BLINK line; a PC chipset's SMBus with its caution.
    std::vector<PortCandidate> namedChoices(int32_t base) const override;
    // The device is Device; the settings are LinuxBusSettings text, never empty (ChoiceIncomplete).
    PortFault checkChoice(const std::string &device, const std::string &settings, int32_t base) const override;
    PortProbe open(const std::string &device, const std::string &settings, int32_t base) override;
    // The SPI device and the I²C bus chosen, whole, and the BLINK line.
    std::vector<PortClaim> claims(const std::string &device, const std::string &settings) const override;
    std::string deviceLabel(const std::string &device, const std::string &settings) const override;

    // What `settings` names; nothing when empty or out of shape.
    std::optional<LinuxBusSettings> settingsOf(const std::string &settings) const;
    // Where the chooser's editor starts: the first SPI device and the first I²C bus listed that is
    // not a PC chipset's SMBus, the default clock, no BLINK line.
    LinuxBusSettings defaultSettings() const;
    std::vector<LinuxBusDevice> spiDevices() const { return listSpiDevices(m_trees); }
    std::vector<LinuxBusDevice> i2cBuses() const { return listI2cBuses(m_trees); }
    // Where the BLINK line is chosen from.
    const GpioSystem &gpio() const { return m_gpio; }

private:
    PortFault incomplete(int32_t base) const;

    DeviceCalls &m_calls;
    const GpioSystem &m_gpio;
    LinuxBusTrees m_trees;
    std::shared_ptr<LinuxBusRecord> m_record;
};

// The caution a chooser shows beside an I²C bus that is a PC chipset's SMBus (problem
// PcChipsetSmbus); problem None for any other bus.
PortFault pcSmbusCaution(const LinuxBusDevice &bus);
