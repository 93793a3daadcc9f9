// A USB bit-bang adapter standing in for the parallel port's data and status lines, and its factory.
#pragma once

#include "core/ports/port_backend.h"
#include "core/ports/port_backend_factory.h"
#include "core/ports/usb_bitbang/adapter_list.h"
#include "core/ports/usb_bitbang/io.h"

#include <memory>
#include <vector>

// Pins 0–4 of the adapter take the data byte of every port write, unchanged and in order; pin 6
// is read as BLINK. The writes of one burst go out in one USB write; a write outside a burst goes
// out on its own.
class UsbBitBangBackend final : public PortBackend
{
public:
    // Bytes held for one USB write: a whole register write (at most 515 bytes, a 16-chip SPI frame)
    // always fits; a longer burst (a font upload) goes out in pieces of this size.
    static constexpr int BurstCapacity = 4096;

    // `name` is how the user knows the adapter: "FT232H FT1ABC".
    UsbBitBangBackend(std::unique_ptr<UsbBitBangIo> io, std::string name);

    void writeData(uint8_t value) override
    {
        if (m_used == BurstCapacity)
            flush();
        m_bytes[size_t(m_used++)] = value;
        if (!m_inBurst)
            flush();
    }
    // Copied into the burst's bytes as a block; out in pieces of BurstCapacity, as single writes
    // would go.
    void writeRun(std::span<const uint8_t> values) override;
    // Pin 6.
    bool readBlink() override;
    // The writes of the outermost burst go out together: a register write, or a whole upload.
    void beginBurst(int depth) override
    {
        if (depth == 0)
            m_inBurst = true;
    }
    void endBurst(int depth) override
    {
        if (depth > 0)
            return;
        m_inBurst = false;
        flush();
    }
    bool healthy() const override { return m_failure.kind == UsbIoFailure::Kind::None; }
    PortFault failure() const override;
    std::string describe() const override { return "USB " + m_name; }

private:
    void flush();

    std::unique_ptr<UsbBitBangIo> m_io;
    std::string m_name;
    std::vector<uint8_t> m_bytes; // BurstCapacity, sized once
    std::vector<uint8_t> m_samples; // the pin samples the adapter returns, as many
    int m_used = 0;
    bool m_inBurst = false;
    UsbIoFailure m_failure; // set once a transfer or a read failed
};

// Where the USB factory looks for adapters; tests point it at a fake tree.
struct UsbBitBangSettings {
    std::string sysRoot = "/sys/bus/usb/devices";
};

// Offers every channel of every supported adapter plugged in, and opens one only when it was
// chosen: many adapters are in use as serial ports, so the automatic choice never takes one.
class UsbBitBangFactory final : public PortBackendFactory
{
public:
    static constexpr const char *Id = "usb-bitbang";

    // Opens adapters through `driver` (libftdiDriver() in the program, a fake in the tests).
    UsbBitBangFactory(UsbBitBangDriver &driver, UsbBitBangSettings settings)
        : m_driver(driver), m_settings(std::move(settings))
    {
    }

    std::string id() const override { return Id; }
    std::string name() const override { return "USB bit-bang adapter (libftdi)"; }
    bool servesAutomatically() const override { return false; }
    PortProbe probe(int32_t base) override;
    // One per channel of every adapter plugged in; an adapter whose chip has no synchronous
    // bit-bang mode is listed with that refusal.
    std::vector<PortCandidate> candidates(int32_t base) const override;
    // A device is "<serial>/<channel letter>" ("@<bus place>/…" without a serial); the settings
    // are empty or remember the adapter's family ("family=FT232H"), for its name and pin table
    // while it is unplugged.
    PortFault checkChoice(const std::string &device, const std::string &settings, int32_t base) const override;
    PortProbe open(const std::string &device, const std::string &settings, int32_t base) override;
    // "USB FT232H FT1ABC", from the family its settings remember.
    std::string deviceLabel(const std::string &device, const std::string &settings) const override;

    // The family of the adapter a device names while it is plugged in; Unknown when it is not.
    UsbChipFamily familyOf(const std::string &device) const;
    // The channel (0 = A) a device names.
    static int channelOf(const std::string &device);
    // The settings that remember `family`, and the family remembered in `settings` (Unknown if none).
    static std::string settingsFor(UsbChipFamily family);
    static UsbChipFamily familyIn(const std::string &settings);

private:
    const UsbAdapter *find(const std::vector<UsbAdapter> &adapters, const std::string &device) const;

    UsbBitBangDriver &m_driver;
    UsbBitBangSettings m_settings;
};
