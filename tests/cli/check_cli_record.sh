#!/usr/bin/env bash
# kld-testbench-cli --record: a script's SPI and I2C writes recorded to one VCD file, decoded by
# sigrok's SPI and I2C decoders and read by GTKWave's converter, and the same recorded to standard
# output into sigrok-cli's standard input; an existing file is kept unless --force is given.
# Usage: check_cli_record.sh KLD_TESTBENCH_CLI
set -euo pipefail
cli=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export HOME=$dir XDG_CONFIG_HOME=$dir/.config
vcd="$dir/steps.vcd"
fail() { echo "FAIL: $*"; exit 1; }

# Driver 2 of a chain of two, then the KLD7141 at 0x51.
printf '%s\n' "# digit 0 of driver 2, both ways" "write digit0-plane0 0x53" "--i2c write 20 01010011" |
  "$cli" --simulate --drivers 2 --driver 2 --record "$vcd" run - || fail "the recorded script failed"

grep -Eq '^Summary: 152 port writes, 0 lost;' "$vcd" ||
  { sed '/^\$enddefinitions/q' "$vcd"; fail "no summary of 67 + 85 writes with nothing lost"; }
spi=$(sigrok-cli -I vcd -i "$vcd" -P spi:clk=SPI_CLK:cs=SPI_CS:mosi=SPI_DIN:wordsize=16 -A spi=mosi-data)
i2c=$(sigrok-cli -I vcd -i "$vcd" -P i2c:scl=I2C_SCL:sda=I2C_SDA -A i2c=address-write:data-write)
echo "$spi"
echo "$i2c"
# Chain position 2 is shifted first: its Digit 0 Plane 0 = 0x53, then driver 1's No-Op (0x00FF,
# shown without its leading zeros).
[ "$spi" = $'spi-1: 2053\nspi-1: FF' ] || fail "SPI decode differs"
[ "$i2c" = $'i2c-1: Write\ni2c-1: Address write: 51\ni2c-1: Data write: 20\ni2c-1: Data write: 53' ] || fail "I2C decode differs"
vcd2fst -v "$vcd" -f "$dir/steps.fst" >"$dir/gtkwave.log" 2>&1 || { cat "$dir/gtkwave.log"; fail "GTKWave refused it"; }

# To standard output, for sigrok-cli to read from its standard input: the same decode.
spi_piped=$(printf '%s\n' "write digit0-plane0 0x53" "--i2c write 20 01010011" |
  "$cli" --simulate --drivers 2 --driver 2 --record - run - |
  sigrok-cli -I vcd -i - -P spi:clk=SPI_CLK:cs=SPI_CS:mosi=SPI_DIN:wordsize=16 -A spi=mosi-data)
[ "$spi_piped" = "$spi" ] || fail "the recording through a pipe decodes differently: $spi_piped"

# The file is there now: without --force it stays as it is.
before=$(sha256sum <"$vcd")
set +e
out=$("$cli" --simulate --record "$vcd" write 0x20 0x41 2>&1)
status=$?
set -e
[ "$status" -eq 2 ] || fail "an existing recording was not refused (status $status)"
grep -qF "already exists; give --force to replace it." <<<"$out" || fail "no reason given: $out"
[ "$(sha256sum <"$vcd")" = "$before" ] || fail "the existing recording was changed"
"$cli" --simulate --record "$vcd" --force write 0x20 0x41 || fail "--force did not replace it"
grep -Eq '^Summary: 35 port writes, 0 lost;' "$vcd" || fail "the replaced recording is not the new one"
echo "PASS"
