// Which channel of a capture carries which line of the chips: given by the user, else guessed where the guess is unique.
#pragma once

#include "core/replay/capture_stream.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The chips' lines, named as sigrok's decoders and the chips' pins name them. BLINK is compared
// with the virtual chips' BLINK, never fed in.
enum class Role : uint8_t { Clk, Din, Load, Scl, Sda, Blink };
inline constexpr int RoleCount = 6;
inline constexpr std::array<Role, RoleCount> AllRoles{Role::Clk, Role::Din, Role::Load,
                                                      Role::Scl, Role::Sda, Role::Blink};
// "clk", "din", "load", "scl", "sda", "blink".
std::string_view roleName(Role role);

// What the user asked for: a channel name per role, LOAD's polarity, and what a pasted sigrok-cli
// decoder line carried that the replay does not use.
struct MappingRequest {
    std::array<std::string, RoleCount> names; // empty: not given
    bool loadActiveHigh = false;
    std::vector<std::string> notes; // told on stderr: options of sigrok's decoders left aside
    bool any() const;
};

// Reads one --map value into `into` (several may be given): "clk=D0,din=D1,load=D2", pasted
// sigrok-cli decoder options ("spi:clk=D0:mosi=D1:cs=D2", "i2c:scl=D3:sda=D4", with commas
// between decoders), role aliases (mosi for din; cs and le for load), "load=D2:active-high" (or
// sigrok's cs_polarity=active-high). Roles are case-insensitive. False, and `error`, on anything
// else or a role given twice with different channels.
bool parseMapping(std::string_view text, MappingRequest &into, std::string &error);

struct ChannelMapping {
    static constexpr uint32_t None = UINT32_MAX;
    std::array<uint32_t, RoleCount> channel{None, None, None, None, None, None};
    std::array<bool, RoleCount> guessed{}; // the channel was guessed, not given
    bool loadActiveHigh = false;

    uint32_t of(Role role) const { return channel[size_t(role)]; }
    bool has(Role role) const { return of(role) != None; }
    // The three SPI lines, or the two I2C lines, are all mapped.
    bool spi() const { return has(Role::Clk) && has(Role::Din) && has(Role::Load); }
    bool i2c() const { return has(Role::Scl) && has(Role::Sda); }
};

struct MappingOutcome {
    bool ok = false;
    ChannelMapping mapping;
    std::string error; // when not ok: what is missing or ambiguous, with the capture's channel list
    std::vector<std::string> notes; // told on stderr: lines left out, the active-high warning
};

// Resolves the names asked for against the capture's channels (case-insensitive; a full dotted
// path, or a leaf name that only one channel has), then guesses each role not given: the bench's
// own signal names first, then the usual names of each line (sck, sclk, mosi, sdi, copi, cs, ss,
// ncs, cs_n, …), taking a guess only when one channel alone fits. The SPI lines and the I2C lines
// are each used whole or not at all; at least one set is needed. A line asked for that cannot be
// found, a set left incomplete where a line of it was asked for, an ambiguous guess where it
// matters, two roles on one channel, or no set at all: not ok.
MappingOutcome resolveMapping(const MappingRequest &request, std::span<const CaptureChannel> channels);

// The mapping as the --map value that repeats it: "clk=SPI_CLK,din=SPI_DIN,load=SPI_CS", each
// channel by its leaf name where that alone finds it, else by its full name.
std::string mappingText(const ChannelMapping &mapping, std::span<const CaptureChannel> channels);
// "the capture's channels: D0, D1, …" (the first 64 named, then how many more).
std::string channelListText(std::span<const CaptureChannel> channels);
