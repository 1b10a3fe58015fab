#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build and test all
# three deliverables. Safe to run again: apt skips what is already there.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive

packages=(
  # native build
  build-essential cmake ninja-build pkg-config clang lld
  libclang-rt-14-dev
  # the tree's formatter (.clang-format)
  clang-format
  libfmt-dev libtoml11-dev libdwarf-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # Windows cross build and its test runner
  mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 xvfb x11-apps imagemagick
  # guest programs for the recompiler's tests
  gcc-mipsel-linux-gnu g++-mipsel-linux-gnu binutils-mipsel-linux-gnu qemu-user
  # fixtures and independent oracles: the x86-64 disassemblers that check
  # the emitter, libavcodec for the IPU, python3-vdf for Steam shortcuts
  xorriso ffmpeg python3 nodejs
  libcapstone-dev libzydis-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  python3-vdf
  # signed installers for the launcher's update tests
  openssl osslsigncode
  # unpacking Debian source packages (libdwarf for trnsp.exe)
  dpkg-dev
)

# trnsp.exe links a mingw build of libdwarf made from Debian's source package
# (scripts/build-libdwarf-mingw.sh), so source packages must be reachable:
# add a deb-src entry matching the machine's own Debian mirror.
deb_src=/etc/apt/sources.list.d/vd-deb-src.sources
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  mirror=$(grep -rhs '^URIs:' /etc/apt/sources.list.d/debian.sources | grep -v security | head -n 1 |
           awk '{print $2}')
  [ -n "$mirror" ] || mirror=http://deb.debian.org/debian
  $SUDO tee "$deb_src" >/dev/null <<SOURCES
Types: deb-src
URIs: $mirror
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
fi

$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
echo "install-deps: all packages present"
