// The channel mapping chosen for each capture file replayed, kept between runs: read with every value checked, written by the safe replace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the user chose for one capture: the mapping in the --map form that repeats it
// ("clk=SPI_CLK,din=SPI_DIN,load=SPI_CS"), read again through the mapping's own parser when used,
// the chain length and I2C chip count (0: taken from the frames), and the sample rate of a
// capture that names none (0: the capture's own).
struct RememberedMapping {
    std::string map;
    int chainLength = 0;
    int busSize = 0;
    uint64_t sampleRateHz = 0;
    bool operator==(const RememberedMapping &) const = default;
};

// One small file (the window program keeps it beside the saved hardware choices, as
// ~/.config/kld-testbench/replay-mappings.conf), a line per capture, the most recent first, and
// the folder a capture was last opened from:
//
//     folder	/home/me/captures
//     capture	/home/me/captures/board3.sr	3	0	clk=D0,din=D1,load=D2
//     capture	/home/me/captures/export.csv	0	4	scl=D3,sda=D4	1000000
//
// (the last field, the sample rate in Hz, only for a capture that names no rate of its own).
// Fields are separated by tabs; a tab, a line break, a backslash or another control character in
// a field is written as \t, \n, \\ or \xHH. Reading never blocks or grows with what it finds:
// only a regular file is opened, and only up to MaxFileBytes; a line out of shape (a field too
// long, a count outside 0..16, a rate that is not 1 Hz to 1 PHz, an escape that is none) is left
// out. A file that cannot be read is never written over. The oldest captures beyond MaxCaptures
// are forgotten.
class RememberedMappings
{
public:
    static constexpr size_t MaxFileBytes = 512 * 1024;
    static constexpr size_t MaxCaptures = 64;
    static constexpr size_t MaxPathLength = 4096;
    static constexpr size_t MaxMapLength = 2048;

    explicit RememberedMappings(std::string path);
    const std::string &path() const { return m_path; }

    // What was chosen for the capture at `capturePath` (an absolute path), if anything.
    std::optional<RememberedMapping> find(const std::string &capturePath) const;
    // The folder a capture was last opened from ("" when none is remembered).
    std::string folder() const;
    // Remembers `mapping` for `capturePath` as the most recent, and its folder. Returns why it
    // could not (the file unusable, the folder or disk refusing); empty when saved.
    std::string remember(const std::string &capturePath, const RememberedMapping &mapping);
    // Remembers the folder alone (a capture opened but not replayed).
    std::string rememberFolder(const std::string &folder);
    // Why the file can be neither read nor written; empty when it can or does not exist yet.
    std::string fileProblem() const;

private:
    struct Entry {
        std::string capture;
        RememberedMapping mapping;
    };
    struct Contents {
        std::string problem;
        std::string folder;
        std::vector<Entry> entries;
    };
    Contents read() const;
    std::string write(const Contents &contents);

    std::string m_path;
};
