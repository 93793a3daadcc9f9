#!/usr/bin/env bash
# The KLD7140 and KLD7141 sigrok decoders, loaded by Debian's sigrok-cli from the build tree, on
# recordings kld-testbench-cli makes: their annotations are the register writes the script sent,
# to the chips it sent them to; and each warning shown by a small capture that provokes it.
# Usage: check_decoders.sh KLD_TESTBENCH_CLI FAULT_CAPTURES DECODERS_DIR
set -euo pipefail
cli=$1
faults=$2
export SIGROKDECODE_DIR=$3 PYTHONDONTWRITEBYTECODE=1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export HOME=$dir XDG_CONFIG_HOME=$dir/.config
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The lines the README gives for each chip.
spi_line=(-P spi:clk=SPI_CLK:mosi=SPI_DIN:cs=SPI_CS,kld7140 -A kld7140)
i2c_line=(-P i2c:scl=I2C_SCL:sda=I2C_SDA,kld7141 -A kld7141)
readme=$(dirname "$0")/../../README.md
for line in "sigrok-cli -i rec.vcd ${spi_line[*]}" "sigrok-cli -i rec.vcd ${i2c_line[*]}"; do
  grep -qF -- "$line" "$readme" || fail "the README does not give: $line"
done

listed=$(sigrok-cli -L)
for id in kld7140 kld7141; do
  grep -Eq "^ +$id +${id^^} " <<<"$listed" || fail "sigrok-cli does not list $id from $SIGROKDECODE_DIR"
done

# record NAME CLI_OPTIONS... < SCRIPT: the bench's recording of a script.
record() {
  local name=$1
  shift
  "$cli" --simulate "$@" --record "$dir/$name.vcd" run - >/dev/null || fail "$name: the script failed"
}
# decode NAME spi|i2c [DECODER_OPTIONS] [CLASSES]: the annotations without the decoder's prefix,
# the texts of one write (its classes in the order put) joined by " | ".
decode() {
  local name=$1 bus=$2 options=${3:-} classes=${4:-chip:register-write} stack id
  if [ "$bus" = spi ]; then
    id=kld7140 stack=spi:clk=SPI_CLK:mosi=SPI_DIN:cs=SPI_CS
  else
    id=kld7141 stack=i2c:scl=I2C_SCL:sda=I2C_SDA
  fi
  local per=$(($(tr -cd ':' <<<"$classes" | wc -c) + 1))
  sigrok-cli -i "$dir/$name.vcd" -P "$stack,$id$options" -A "$id=$classes" | sed 's/^kld714[01]-1: //' |
    paste -d '\t' $(printf -- '- %.0s' $(seq "$per")) | sed 's/\t/ | /g'
}
# same NAME EXPECTED ACTUAL
same() {
  if [ "$2" != "$3" ]; then
    fail "$1: the decoders' annotations differ from the script's writes (< expected, > decoded)"
    diff <(echo "$2") <(echo "$3") | head -40 || true
  fi
}
pos() { echo "chain position $1 (driver $1)"; }
noop() { echo "$(pos "$1") | No-Op = 0xFF: no operation"; }
at() { printf '0x%02X (driver %d)' $((0x4F + $1)) "$1"; }

# One chip: a digit, the two intensity pairs (the higher digit in the high nibble), then digits
# cleared by the configuration write, with digits 2 and 3 dark at scan limit 0.
printf '%s\n' 'write digit0-plane0 0x53' 'intensity 1 2 3 4' 'config --normal --global-clear' | record spi1 --drivers 1
same "chain of 1" "$(pos 1) | Digit 0 Plane 0 = 0x53: 'S'
$(pos 1) | Intensity10 = 0x21: digit 0 intensity 1, digit 1 intensity 2
$(pos 1) | Intensity32 = 0x43: digit 2 intensity 3, digit 3 intensity 4
$(pos 1) | Configuration = 0x21: normal operation, blink off, slow, digits cleared" "$(decode spi1 spi)"
same "chain of 1, displays" "dark (shutdown), holding 'S', user 0, user 0, user 0
dark (shutdown), holding 'S', user 0, user 0, user 0
dark (shutdown), holding 'S', user 0, user 0, user 0
shows user 0, user 0, dark, dark" "$(decode spi1 spi "" display)"

# Two chips: the first word shifted goes to the last chip, the chip not written gets a No-Op; a
# global write reaches both. The README's line itself, every row.
printf '%s\n' '--driver 2 write digit1-plane1 0x41' '--driver 1 config --normal --blink-enable' \
  'text Hi' '--global scan-limit 1' | record spi2 --drivers 2
same "chain of 2" "$(pos 2) | Digit 1 Plane 1 = 0x41: 'A'
$(noop 1)
$(noop 2)
$(pos 1) | Configuration = 0x09: normal operation, blink on, slow
$(noop 2)
$(pos 1) | Digit 0 Plane 0 = 0x48: 'H'
$(noop 2)
$(pos 1) | Digit 1 Plane 0 = 0x69: 'i'
$(pos 2) | Scan Limit = 0x01: digits 0-3
$(pos 1) | Scan Limit = 0x01: digits 0-3" "$(decode spi2 spi)"
all=$(sigrok-cli -i "$dir/spi2.vcd" "${spi_line[@]}" | tail -n 6)
same "chain of 2, every row" "kld7140-1: chain position 2 (driver 2)
kld7140-1: Scan Limit = 0x01: digits 0-3
kld7140-1: dark (shutdown), holding user 0, user 0, user 0, user 0
kld7140-1: chain position 1 (driver 1)
kld7140-1: Scan Limit = 0x01: digits 0-3
kld7140-1: shows 'H', 'i', user 0, user 0; blinking with user 0, user 0, user 0, user 0" "$all"

# Sixteen chips: one written among fifteen No-Ops, then a global write.
printf '%s\n' '--driver 5 write digit0-plane0 0x53' '--global test on' | record spi16 --drivers 16
expected=$(for p in $(seq 16 -1 1); do
  if [ "$p" = 5 ]; then echo "$(pos 5) | Digit 0 Plane 0 = 0x53: 'S'"; else noop "$p"; fi
done
for p in $(seq 16 -1 1); do echo "$(pos "$p") | Display Test = 0x01: on"; done)
same "chain of 16" "$expected" "$(decode spi16 spi)"
same "chain of 16, displays" "$(for p in $(seq 16 -1 1); do echo "display test: every dot lit"; done)" \
  "$(decode spi16 spi "" display | tail -n 16)"

# A frame of three words read with chips=2: the first word passes out of the chain; read with
# chips=4, the chips beyond the frame latch what was shifted through before (zeros at power-up).
echo 'write digit0-plane0 0x41' | record spi3 --drivers 3
same "three words on a chain of 2" "beyond the chain of 2: shifted out
$(pos 2)
$(pos 1)
No-Op = 0xFF: no operation
Digit 0 Plane 0 = 0x41: 'A'" "$(decode spi3 spi :chips=2 chip; decode spi3 spi :chips=2 register-write)"
same "three words on a chain of 4" "$(pos 4) | No-Op = 0x00: no operation
$(noop 3)
$(noop 2)
$(pos 1) | Digit 0 Plane 0 = 0x41: 'A'" "$(decode spi3 spi :chips=4)"

# The font upload: the pointer to the first column, then 120 columns folded into "font character
# k, column c" with their dots (bit 0 the top row).
byte() { echo $(((($1 * 5 + $2) * 37 + 11) % 128)); }
dots() { local v=$1 r s=; for r in 0 1 2 3 4 5 6; do if (((v >> r) & 1)); then s+='#'; else s+='.'; fi; done; echo "$s"; }
for k in $(seq 0 23); do
  printf 'Font %d \r\n' "$k"
  for c in 0 1 2 3 4; do
    v=$(byte "$k" "$c")
    printf 'Data 0%s\r\n' "$(for b in 6 5 4 3 2 1 0; do printf '%d' $(((v >> b) & 1)); done)"
  done
  printf '\r\n'
done >"$dir/font.txt"
echo "upload $dir/font.txt" | record font --drivers 1
expected=$(echo "User-defined font = 0x80: font pointer to character 0, column 0 | font pointer to character 0, column 0"
for k in $(seq 0 23); do
  for c in 0 1 2 3 4; do
    v=$(byte "$k" "$c")
    printf 'User-defined font = 0x%02X: font column %s | font character %d, column %d: %s\n' "$v" "$(dots "$v")" "$k" "$c" "$(dots "$v")"
  done
done)
same "font upload" "$expected" "$(decode font spi "" register-write:font-byte)"
echo "upload $dir/font.txt" | record font-i2c --i2c --drivers 1
same "font upload, I2C" "$expected" "$(decode font-i2c i2c "" register-write:font-byte)"

# I2C: one chip of two, then a global write to sixteen, one transaction per chip.
echo '--driver 2 write digit0-plane0 0x53' | record i2c2 --i2c --drivers 2
same "I2C, one chip" "$(at 2) | Digit 0 Plane 0 = 0x53: 'S'" "$(decode i2c2 i2c)"
echo '--global intensity 15 0 7 8' | record i2c16 --i2c --drivers 16
expected=$(for d in $(seq 1 16); do echo "$(at "$d") | Intensity10 = 0x0F: digit 0 intensity 15, digit 1 intensity 0"; done
for d in $(seq 1 16); do echo "$(at "$d") | Intensity32 = 0x87: digit 2 intensity 7, digit 3 intensity 8"; done)
same "I2C, global to 16" "$expected" "$(decode i2c16 i2c)"

# The demonstration pattern: 21 writes to two chained chips, then the same to two I2C chips.
# Each step: driver (0 for global), register, SPI data, I2C data.
steps="1 0x20 0x53 0x53;1 0x21 0x20 0x20;1 0x22 0x53 0x20;1 0x23 0x20 0x53
2 0x20 0x49 0x49;2 0x21 0x20 0x49;2 0x22 0x50 0x50;2 0x23 0x20 0x20
1 0x40 0x20 0x20;1 0x41 0x73 0x73;1 0x42 0x20 0x73;1 0x43 0x73 0x20
2 0x40 0x20 0x69;2 0x41 0x69 0x69;2 0x42 0x20 0x20;2 0x43 0x70 0x70
0 0x01 0xFF 0xFF;0 0x02 0xFF 0xFF;0 0x03 0x01 0x01;0 0x07 0x00 0x00;0 0x04 0x19 0x19"
write() {
  case $1 in
    0x2[0-3]) echo "Digit $((${1#0x2})) Plane 0 = $2: '$(printf "\\x${2#0x}")'" ;;
    0x4[0-3]) echo "Digit $((${1#0x4})) Plane 1 = $2: '$(printf "\\x${2#0x}")'" ;;
    0x01) echo "Intensity10 = $2: digit 0 intensity 15, digit 1 intensity 15" ;;
    0x02) echo "Intensity32 = $2: digit 2 intensity 15, digit 3 intensity 15" ;;
    0x03) echo "Scan Limit = $2: digits 0-3" ;;
    0x07) echo "Display Test = $2: off" ;;
    0x04) echo "Configuration = $2: normal operation, blink on, slow, blink timing reset" ;;
  esac
}
spi=$(tr ';' '\n' <<<"$steps" | while read -r driver reg data _; do
  for p in 2 1; do
    if [ "$driver" = 0 ] || [ "$driver" = "$p" ]; then echo "$(pos "$p") | $(write "$reg" "$data")"; else noop "$p"; fi
  done
done)
i2c=$(tr ';' '\n' <<<"$steps" | while read -r driver reg _ data; do
  for d in 1 2; do
    if [ "$driver" = 0 ] || [ "$driver" = "$d" ]; then echo "$(at "$d") | $(write "$reg" "$data")"; fi
  done
done)
echo demo | record demo
same "demonstration pattern, SPI" "$spi" "$(decode demo spi)"
same "demonstration pattern, I2C" "$i2c" "$(decode demo i2c)"
same "demonstration pattern, displays" "shows 'S', ' ', 'S', ' '; blinking with ' ', 's', ' ', 's'
shows 'I', ' ', 'P', ' '; blinking with ' ', 'i', ' ', 'p'
shows 'I', 'I', 'P', ' '; blinking with 'i', 'i', ' ', 'p'" \
  "$(decode demo spi "" display | tail -n 2 | tac; decode demo i2c "" display | tail -n 1)"
same "demonstration pattern, I2C chip 1" "shows 'S', ' ', ' ', 'S'; blinking with ' ', 's', 's', ' '" \
  "$(decode demo i2c "" display | tail -n 2 | head -n 1)"

# Each warning, from a capture that provokes it: (capture or bench script, decoder options,
# warning).
"$faults" spi-24-bits "$dir/bits.vcd"
"$faults" spi-unknown-register "$dir/spi-unknown.vcd"
"$faults" spi-empty-frame "$dir/empty.vcd"
"$faults" spi-17-words "$dir/spi17.vcd"
"$faults" i2c-nack-data "$dir/nack-data.vcd"
"$faults" i2c-read "$dir/read.vcd"
"$faults" i2c-nack "$dir/nack.vcd"
"$faults" i2c-short-write "$dir/short.vcd"
"$faults" i2c-long-write "$dir/long.vcd"
"$faults" i2c-unknown-register "$dir/i2c-unknown.vcd"
echo 'write digit0-plane0 0x41' | record one --drivers 1
while IFS='|' read -r name bus options expected; do
  same "warning: $name" "$expected" "$(decode "$name" "$bus" "$options" warning)"
done <<'EOF'
bits|spi||LOAD rose in the middle of a word: the frame holds 24 bits, 1 whole 16-bit words and 8 bits over; the chips latch what their shift registers hold
spi-unknown|spi||unknown register 0x06 at chain position 1: the chip ignores it
spi3|spi|:chips=2|a frame of 3 words where the chain has 2 chips: the first words shifted off the end of the chain
one|spi|:chips=2|a frame of 1 words where the chain has 2 chips: the chips beyond its words took what was shifted into them
spi17|spi||a frame of 272 bits, more than 16 chips take: the first words shifted off the end
empty|spi||LOAD pulsed with no bit clocked in: the chips latch what their shift registers hold again
nack-data|i2c||0x50 (driver 1) did not acknowledge byte 3 of the write
read|i2c||a read from 0x51 (driver 2): the chips take only writes
nack|i2c||no chip answered at 0x52 (driver 3) (no acknowledge)
short|i2c||a write of 1 byte to 0x50 (driver 1): no register written (a write is the register and one data byte)
long|i2c||a write of 3 bytes to 0x51 (driver 2): the chip takes the register and one data byte, the rest is dropped
i2c-unknown|i2c||unknown register 0x06 at 0x53 (driver 4): the chip ignores it
spi2|spi||
i2c16|i2c||
demo|i2c||
EOF
# A chip select pulsed with no bit latches the same words again.
same "an empty frame latches again" "$(pos 1) | Digit 0 Plane 0 = 0x53: 'S'
$(pos 1) | Digit 0 Plane 0 = 0x53: 'S'" "$(decode empty spi)"
# A write longer than the register and its value still writes the register, as the chip does.
same "a long write writes its register" "0x51 (driver 2) | Digit 0 Plane 0 = 0x53: 'S'" "$(decode long i2c)"
# A frame longer than the longest chain: the first word shifted out, the other sixteen land, the
# sixteenth chip's first.
same "a frame of 17 words fills the longest chain" "beyond the chain of 16: shifted out
$(pos 16)
$(pos 15)" "$(decode spi17 spi '' chip | head -3)"
same "a frame of 17 words writes from its second word" "Digit 0 Plane 0 = 0x42: 'B'" \
  "$(decode spi17 spi '' register-write | head -1)"
# Without the chip select the chain cannot be framed: told once.
nocs=$(sigrok-cli -i "$dir/spi2.vcd" -P spi:clk=SPI_CLK:mosi=SPI_DIN,kld7140 -A kld7140=warning)
same "warning: no chip select" "kld7140-1: no chip select: give the SPI decoder the CS line, whose rise latches the chain" "$nocs"

# The PulseView setup beside a recording: the chain's decoder told the chain length; a setup there
# is the user's file, kept and refused without --force as the recording is.
grep -qxF 'decoder1\option0\value=@ByteArray(\x10\x0\x0\x0\x0\x0\x0\x0)' "$dir/spi16.pvs" ||
  fail "the setup beside a 16-chip recording does not give kld7140 chips=16"
rm "$dir/spi2.vcd"
echo "the user's own setup" >"$dir/spi2.pvs"
if out=$(echo 'write 0x20 0x41' | "$cli" --simulate --record "$dir/spi2.vcd" run - 2>&1); then
  fail "a recording whose setup file is there was not refused"
fi
grep -qF "spi2.pvs already exists; give --force to replace it." <<<"$out" || fail "no reason given: $out"
[ "$(cat "$dir/spi2.pvs")" = "the user's own setup" ] && [ ! -e "$dir/spi2.vcd" ] ||
  fail "the refused recording changed a file"
echo 'write 0x20 0x41' | "$cli" --simulate --drivers 2 --record "$dir/spi2.vcd" --force run - ||
  fail "--force did not replace the setup"
grep -qxF 'decoder1\option0\value=@ByteArray(\x2\x0\x0\x0\x0\x0\x0\x0)' "$dir/spi2.pvs" ||
  fail "--force did not write the bench's setup"

[ "$failed" = 0 ] && echo PASS
exit "$failed"
