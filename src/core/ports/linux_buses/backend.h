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
// address is told once per run however often it fails.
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
    // A frame `device` cannot carry as the port described it.
    void notSent(const std::string &device) { note(PortProblem::FramesNotSent, device, -1, 0, {}); }

    // What was told about `device`, each with its count, in the order first told.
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
    };
    void note(PortProblem problem, const std::string &device, int address, int error, const std::string &holder);

    std::vector<Told> m_told;
};

class LinuxBusBackend final : public FramedBackend
{
public:
    // The name the BLINK line is requested under, which other programs see as its consumer.
    static constexpr const char *Consumer = "kld-testbench";

    // Opens what `settings` names for the port address `base`: the SPI device set to mode 0, 8
    // bits per word and the clock; the I²C bus, asking it whether it speaks plain I²C or only
    // SMBus; the BLINK line as an input. The failure says what is wrong and what to do. (The port
    // layer never lets two addresses share a bus: the factory's claims.)
    static PortProbe open(const LinuxBusSettings &settings, int32_t base, DeviceCalls &calls, const GpioSystem &gpio,
                          const LinuxBusTrees &trees, std::shared_ptr<LinuxBusRecord> record);
    ~LinuxBusBackend() override;

    bool hasBlinkLine() const override { return m_blink != nullptr; }
    bool healthy() const override { return m_lostError == 0; }
    PortFault failure() const override;
    std::string describe() const override;
    std::vector<PortFault> notices() const override;
    int noticeCount() const override { return m_record->count(); }

protected:
    void sendFrames(std::span<const BusFrame> frames) override;
    bool readBlinkLine() override;

private:
    LinuxBusBackend(const LinuxBusSettings &settings, int32_t base, DeviceCalls &calls,
                    std::shared_ptr<LinuxBusRecord> record);
    PortFault openSpi();
    PortFault openI2c(const LinuxBusTrees &trees);
    void sendSpi(const BusFrame &frame);
    void sendI2c(const BusFrame &frame);
    // Whether a failed I²C transfer means the chip did not answer; anything else loses the bus.
    void transferFailed(const BusFrame &frame, int error);
    void lose(const std::string &device, int error);

    LinuxBusSettings m_settings;
    int32_t m_base;
    DeviceCalls &m_calls;
    std::shared_ptr<LinuxBusRecord> m_record;
    int m_spiFd = -1;
    int m_i2cFd = -1;
    bool m_plainI2c = false; // I2C_RDWR; else SMBus byte-data writes
    int m_smbusAddress = -1; // the address I2C_SLAVE last set
    BoundDrivers m_bound; // the kernel drivers holding chip addresses on the I²C bus
    std::unique_ptr<GpioChip> m_blink; // its destruction gives the line back
    std::string m_blinkName; // "gpiochip0 line 25"
    std::string m_lostDevice;
    int m_lostError = 0;
};

// Serves an address with the kernel's SPI and I²C buses. Only when the user chose it: what is
// wired to a board's buses is not known.
class LinuxBusFactory final : public PortBackendFactory
{
public:
    static constexpr const char *Id = "linux-buses";
    // The one device the factory lists; what it opens is in the settings (LinuxBusSettings text),
    // empty for defaultSettings().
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
    PortProbe probe(int32_t base) override { return open(Device, {}, base); }
    // "Linux buses", with the SPI devices and I²C buses the kernel lists; opens nothing.
    std::vector<PortCandidate> candidates(int32_t base) const override;
    // The device is Device; the settings are LinuxBusSettings text, or empty.
    PortFault checkChoice(const std::string &device, const std::string &settings, int32_t base) const override;
    PortProbe open(const std::string &device, const std::string &settings, int32_t base) override;
    // The SPI device and the I²C bus chosen, whole, and the BLINK line.
    std::vector<PortClaim> claims(const std::string &device, const std::string &settings) const override;
    std::string deviceLabel(const std::string &device, const std::string &settings) const override;

    // What `settings` names: defaultSettings() when empty; nothing when out of shape.
    std::optional<LinuxBusSettings> settingsOf(const std::string &settings) const;
    // The first SPI device and the first I²C bus listed, the default clock, no BLINK line.
    LinuxBusSettings defaultSettings() const;
    std::vector<LinuxBusDevice> spiDevices() const { return listSpiDevices(m_trees); }
    std::vector<LinuxBusDevice> i2cBuses() const { return listI2cBuses(m_trees); }
    // Where the BLINK line is chosen from.
    const GpioSystem &gpio() const { return m_gpio; }

private:
    DeviceCalls &m_calls;
    const GpioSystem &m_gpio;
    LinuxBusTrees m_trees;
    std::shared_ptr<LinuxBusRecord> m_record;
};
