#!/usr/bin/env bash
# Validates the desktop files, the man pages and the bash completion, then builds the .deb and
# runs lintian on it.
# Usage: check_package.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1/packaging
build=$2

desktop-file-validate "$src/kld-testbench.desktop"
appstreamcli validate --no-net --pedantic "$src"/*.metainfo.xml
# groff -ww prints every warning; any output is a defect of a page.
for page in kld-testbench.1 kld-testbench-cli.1; do
  warnings=$(groff -man -ww -z "$src/$page" 2>&1)
  [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
done
bash -n "$src/kld-testbench-cli.bash-completion" || { echo "the bash completion does not parse"; exit 1; }
# The page and the README say what Esc does on the control panel: it ends the program.
page=$(groff -man -Tascii -P-cbou -rHY=0 -rLL=200n "$src/kld-testbench.1" 2>/dev/null | tr -s ' \n' ' ')
grep -q "Esc presses the Exit button of the window it is in. On the control panel it ends the program" <<<"$page" ||
  { echo "the man page does not say that Esc on the panel ends the program"; exit 1; }
readme=$(tr -s ' \n' ' ' <"$1/README.md")
grep -qF "**Esc** presses the Exit button of the window it is in. On the control panel it ends the program" <<<"$readme" ||
  { echo "the README does not say that Esc on the panel ends the program"; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -B "$out" >/dev/null)
deb=$(ls "$out"/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
grep -q libqt6widgets6 <<<"$depends" || { echo "no Qt 6 runtime dependency"; exit 1; }
# The Debian build keeps every backend: the USB adapters (libftdi1) and the GPIO chips (libgpiod).
grep -q libftdi1-2 <<<"$depends" || { echo "no libftdi1 runtime dependency"; exit 1; }
grep -q libgpiod2 <<<"$depends" || { echo "no libgpiod runtime dependency"; exit 1; }
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/kld-testbench ./usr/share/applications/kld-testbench.desktop \
            ./usr/share/icons/hicolor/scalable/apps/kld-testbench.svg \
            ./usr/share/icons/hicolor/48x48/apps/kld-testbench.png \
            ./usr/share/man/man1/kld-testbench.1.gz ./usr/lib/udev/rules.d/70-kld-testbench-ftdi.rules \
            ./usr/lib/udev/rules.d/70-kld-testbench-gpio.rules ./usr/lib/udev/rules.d/70-kld-testbench-buses.rules \
            ./usr/bin/kld-testbench-cli ./usr/share/man/man1/kld-testbench-cli.1.gz \
            ./usr/share/bash-completion/completions/kld-testbench-cli \
            ./usr/share/libsigrokdecode/decoders/kld7140/pd.py ./usr/share/libsigrokdecode/decoders/kld7140/__init__.py \
            ./usr/share/libsigrokdecode/decoders/kld7140/chip.py ./usr/share/libsigrokdecode/decoders/kld7140/bench_words.py \
            ./usr/share/libsigrokdecode/decoders/kld7141/pd.py ./usr/share/libsigrokdecode/decoders/kld7141/__init__.py \
            ./usr/share/libsigrokdecode/decoders/kld7141/chip.py ./usr/share/libsigrokdecode/decoders/kld7141/bench_words.py; do
  grep -q " $path\$" <<<"$contents" || { echo "missing in the package: $path"; exit 1; }
done
# The command-line program runs on the core alone: no Qt Widgets or Gui, whatever the package holds.
extracted="$out/root"
dpkg-deb -x "$deb" "$extracted"
needed=$(objdump -p "$extracted/usr/bin/kld-testbench-cli" | awk '$1 == "NEEDED" { print $2 }')
grep -q libQt6Core <<<"$needed" || { echo "kld-testbench-cli: no Qt Core among $needed"; exit 1; }
if grep -E "libQt6(Gui|Widgets)" <<<"$needed"; then
  echo "kld-testbench-cli needs Qt's widgets or GUI library"
  exit 1
fi
# sigrok loads the two decoders from where the package puts them.
listed=$(SIGROKDECODE_DIR="$extracted/usr/share/libsigrokdecode/decoders" PYTHONDONTWRITEBYTECODE=1 sigrok-cli -L)
for id in kld7140 kld7141; do
  grep -Eq "^ +$id +${id^^} " <<<"$listed" || { echo "sigrok-cli -L does not list $id from the package's files"; exit 1; }
done
# The buses' rule gives both kinds of device to the user at the seat (the uaccess tag, before
# 73-seat-late.rules applies it) and to their group.
rules=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/udev/rules.d/70-kld-testbench-buses.rules)
for device in 'SUBSYSTEM=="spidev", KERNEL=="spidev\*", GROUP="spi"' 'SUBSYSTEM=="i2c-dev", KERNEL=="i2c-\[0-9\]\*", GROUP="i2c"'; do
  grep -E "^$device, MODE=\"0660\", TAG\+=\"uaccess\"\$" <<<"$rules" >/dev/null ||
    { echo "the buses' udev rule does not give $device to the seat's user"; exit 1; }
done
# Informational tags included: a binary built without Debian's hardening flags, or carrying the
# compiler's .comment section, is only "info" to lintian but a defect of this package.
tags=$(lintian --fail-on error,warning --display-info "$deb") || { echo "$tags"; exit 1; }
if grep -E "hardening-no-|binary-has-unneeded-section" <<<"$tags"; then
  echo "the program lacks Debian's hardening or stripping"
  exit 1
fi
