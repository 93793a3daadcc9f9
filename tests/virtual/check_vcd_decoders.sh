#!/usr/bin/env bash
# A recorded VCD read by a logic-analyser program: sigrok's SPI and I2C decoders must find our
# frames. Usage: check_vcd_decoders.sh VCD_SAMPLE_TOOL
set -euo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$1" "$dir/frame.vcd"

spi=$(sigrok-cli -I vcd -i "$dir/frame.vcd" -P spi:clk=SPI_CLK:cs=SPI_CS:mosi=SPI_DIN:wordsize=16 -A spi=mosi-data)
i2c=$(sigrok-cli -I vcd -i "$dir/frame.vcd" -P i2c:scl=I2C_SCL:sda=I2C_SDA -A i2c=address-write:data-write)
echo "$spi"
echo "$i2c"
# The first SPI word goes to chip 2 (Digit 0 Plane 0 = 0x53), the No-Op (0x00FF, shown without
# its leading zeros) follows for chip 1.
expected_spi=$'spi-1: 2053\nspi-1: FF'
expected_i2c=$'i2c-1: Write\ni2c-1: Address write: 51\ni2c-1: Data write: 20\ni2c-1: Data write: 53'
[ "$spi" = "$expected_spi" ] || { echo "SPI decode differs from: $expected_spi"; exit 1; }
[ "$i2c" = "$expected_i2c" ] || { echo "I2C decode differs from: $expected_i2c"; exit 1; }
