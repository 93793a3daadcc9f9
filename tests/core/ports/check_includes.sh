#!/usr/bin/env bash
# The include rules of the port layer that the compiler does not enforce: no backend's folder
# includes another backend's headers, the pieces backends share (ports/gpio/) include none, the
# contract and the port access at the top of ports/ name no backend but the simulated port (only
# the backend list names them all), and the saved choices take the contract, not the port access.
# Usage: check_includes.sh SOURCE_DIR
set -uo pipefail
ports="$1/src/core/ports"
shared=(gpio)
status=0

fail() {
  echo "$1" >&2
  echo "$2" | sed 's/^/  /' >&2
  status=1
}

is_shared() {
  local name
  for name in "${shared[@]}"; do [ "$name" = "$1" ] && return 0; done
  return 1
}

backends=()
for dir in "$ports"/*/; do
  name=$(basename "$dir")
  is_shared "$name" || backends+=("$name")
done
[ ${#backends[@]} -ge 6 ] || fail "expected the backends' folders under $ports, found:" "${backends[*]}"

for dir in "$ports"/*/; do
  name=$(basename "$dir")
  for other in "${backends[@]}"; do
    [ "$other" = "$name" ] && continue
    hits=$(grep -rnE "^#include \"core/ports/$other/" "$dir")
    [ -z "$hits" ] || fail "core/ports/$name/ includes the $other backend's headers:" "$hits"
  done
done

for other in "${backends[@]}"; do
  [ "$other" = simulated ] && continue
  hits=$(grep -nE "^#include \"core/ports/$other/" "$ports"/*.h "$ports"/*.cpp | grep -v '/backend_list\.\(h\|cpp\):')
  [ -z "$hits" ] || fail "the top of core/ports/ names the $other backend outside the backend list:" "$hits"
done

hits=$(grep -rnE '^#include "core/ports/port_access\.h"' "$1/src/core/choices")
[ -z "$hits" ] || fail "the saved choices include the port access (they take the contract, port_backend_factory.h):" "$hits"

[ $status -eq 0 ] && echo "port layer includes: ${#backends[@]} backends (${backends[*]}), each apart"
exit $status
