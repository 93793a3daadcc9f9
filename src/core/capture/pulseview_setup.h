// The PulseView session setup written beside a recording: sigrok's SPI and I2C decoders on the
// bench's lines with the chips' decoders stacked on them.
#pragma once

#include <string>

// Where PulseView looks for a capture's setup: the file's name with its suffix replaced by
// ".pvs" (a name without a suffix gets ".pvs" added; PulseView then needs `-s FILE`). Empty where
// that would be the recording itself (a recording named *.pvs).
std::string pulseViewSetupPath(const std::string &recordingPath);

// The setup as PulseView's QSettings INI file: "spi" on SPI_CLK, SPI_DIN (MOSI) and SPI_CS with
// "kld7140" stacked, its chips option `chainLength`; "i2c" on I2C_SCL and I2C_SDA with "kld7141".
std::string pulseViewSetupText(int chainLength);

// The setup's first line, a comment PulseView skips: how the bench knows a setup as its own.
inline constexpr const char *PulseViewSetupMark = "; PulseView session setup written by kld-testbench";

// True when `path` is a regular file that begins with the mark.
bool isOwnPulseViewSetup(const std::string &path);

// Writes the setup to `path`, a regular file: an existing one is replaced, or with `replace`
// false left alone and refused. False, with `error` (the path and the reason), when it is not
// written.
bool writePulseViewSetup(const std::string &path, int chainLength, bool replace, std::string *error = nullptr);
