# Sourced by ./run and ./test: installs the Debian packages that are missing, nothing else.

# Packages the program needs to build and run.
KLD_BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libftdi1-dev libgpiod-dev libzip-dev fonts-liberation)
# What the tests and benchmarks add.
KLD_TEST_PACKAGES=(libbenchmark-dev clang libclang-rt-14-dev lintian appstream desktop-file-utils dpkg-dev file groff-base sigrok-cli iverilog clang-format gtkwave umockdev libumockdev-dev libusb-1.0-0-dev bash-completion)

kld_missing_packages() {
  local pkg missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  echo "${missing[@]}"
}

kld_ensure_packages() {
  local missing
  missing=$(kld_missing_packages "$@")
  [ -z "$missing" ] && return 0
  echo "Installing: $missing"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "These packages are missing and sudo is not available: $missing" >&2
      echo "Install them as root: apt-get install $missing" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  # Refresh the package lists once if they are missing or a day old.
  if [ -z "$(find /var/lib/apt/lists -maxdepth 1 -name '*Packages*' -mtime -1 2>/dev/null | head -n 1)" ]; then
    "${sudo[@]}" apt-get update -q || return 1
  fi
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends $missing
}

# Configures and builds into $1 with the extra CMake arguments that follow.
kld_build() {
  local dir=$1
  shift
  cmake -S "$KLD_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null &&
    cmake --build "$dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
}
