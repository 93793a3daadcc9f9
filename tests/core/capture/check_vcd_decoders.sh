#!/usr/bin/env bash
# A recorded VCD read by logic-analyser programs: sigrok's SPI and I2C decoders must find both of
# our frames, though half a second passed between them, and GTKWave's converter must take the file.
# Usage: check_vcd_decoders.sh VCD_SAMPLE_TOOL
set -euo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
vcd="$dir/frame.vcd"
"$1" "$vcd"

# libsigrok stops reading silently at anything else after the definitions.
if sed '1,/^\$enddefinitions \$end$/d' "$vcd" | grep -Ev '^(#[0-9]+|[01][a-f])$'; then
  echo "lines other than timestamps and value changes after \$enddefinitions (above)"
  exit 1
fi
grep -Eq '^Summary: [0-9]+ port writes, 0 lost; ([2-9]|[1-9][0-9]+) idle gaps shortened' "$vcd" ||
  { echo "no summary with nothing lost and both pauses shortened in the header:"; sed '/^\$enddefinitions/q' "$vcd"; exit 1; }

spi=$(sigrok-cli -I vcd -i "$vcd" -P spi:clk=SPI_CLK:cs=SPI_CS:mosi=SPI_DIN:wordsize=16 -A spi=mosi-data)
i2c=$(sigrok-cli -I vcd -i "$vcd" -P i2c:scl=I2C_SCL:sda=I2C_SDA -A i2c=address-write:data-write)
echo "$spi"
echo "$i2c"
# The first SPI word goes to chip 2 (Digit 0 Plane 0 = 0x53), the No-Op (0x00FF, shown without
# its leading zeros) follows for chip 1.
expected_spi=$'spi-1: 2053\nspi-1: FF'
expected_i2c=$'i2c-1: Write\ni2c-1: Address write: 51\ni2c-1: Data write: 20\ni2c-1: Data write: 53'
[ "$spi" = "$expected_spi" ] || { echo "SPI decode differs from: $expected_spi"; exit 1; }
[ "$i2c" = "$expected_i2c" ] || { echo "I2C decode differs from: $expected_i2c"; exit 1; }

# GTKWave's converter takes the file, and what it read (written back as VCD) holds the same value
# changes at the same times.
changes() {
  awk '$1 == "$var" { name[$4] = $5 }
       /^\$enddefinitions/ { body = 1; next }
       body && /^#/ { t = substr($0, 2) }
       body && /^[01]/ { print t, name[substr($0, 2)], substr($0, 1, 1) }' "$1" | sort -k1,1n -k2,2
}
vcd2fst -v "$vcd" -f "$dir/frame.fst" >"$dir/gtkwave.log" 2>&1 || { cat "$dir/gtkwave.log"; exit 1; }
fst2vcd -f "$dir/frame.fst" >"$dir/back.vcd" 2>>"$dir/gtkwave.log" || { cat "$dir/gtkwave.log"; exit 1; }
[ "$(changes "$vcd" | wc -l)" -gt 100 ] || { echo "too few value changes in the recording"; exit 1; }
diff <(changes "$vcd") <(changes "$dir/back.vcd") || { echo "GTKWave read other value changes (above)"; exit 1; }
