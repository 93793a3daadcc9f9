#!/usr/bin/env bash
# The bash completion of kld-testbench-cli, as bash runs it at a prompt: commands, options, register
# names, port names, and the hardware ids the program itself lists.
# Usage: check_cli_completion.sh COMPLETION_FILE KLD_TESTBENCH_CLI
set -uo pipefail
completion=$1
cli=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export HOME=$dir XDG_CONFIG_HOME=$dir/.config
fail() { echo "FAIL: $*"; exit 1; }

# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || fail "bash-completion is not installed"
# shellcheck disable=SC1090
source "$completion" || fail "the completion file does not load"

# Completes the command line "$@" (the last word being completed) and prints the candidates.
complete_line() {
    COMP_WORDS=("$cli" "$@")
    COMP_CWORD=$#
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _kld_testbench_cli "$cli" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

check() { # EXPECTED WORDS...
    local expected=$1
    shift
    local got
    got=$(complete_line "$@")
    [ "$got" = "$expected" ] || fail "completing '$*': '$got', not '$expected'"
}

check "scan-limit show stream " s
check "test text " te
check "--driver --drivers " --driver
check "lpt1 lpt2 " --port ""
check "digit2-plane0 digit2-plane1 " --simulate write digit2
check "off on " --i2c test ""
check "--blink-enable --blink-fast " config --blink
check "--plane " text AB --pl
check "always auto " --color a
check "help " hel
check "write " help wr
check "--json " show --j
# The ids come from `list`, which opens nothing; the simulated port is always there.
check "simulated " --hardware sim
check "automatic " --hardware auto
echo "PASS"
