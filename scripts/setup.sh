#!/usr/bin/env bash
# Installs the Debian packages Zelta needs to build, test and run, and only
# those that are missing. Runs as root (CI) or through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-5compat-dev libgl-dev
  librapidxml-dev libiberty-dev libunicorn-dev libcapstone-dev
  libgtest-dev libgmock-dev libbenchmark-dev liblzma-dev xz-utils
  python3 python3-pyelftools python3-numpy iproute2 libxml2-utils
  gcc-arm-none-eabi libnewlib-arm-none-eabi binutils-arm-none-eabi
  gcc-riscv64-unknown-elf picolibc-riscv64-unknown-elf
  gdb-multiarch qemu-system-arm qemu-system-misc
  clang lld llvm-14 duktape duktape-dev lzma-alone xvfb srecord
  openbox xdotool x11-apps x11-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q "${missing[@]}"
