#!/usr/bin/env bash
# Builds libdwarf as a static mingw-w64 library from Debian's dwarfutils
# source package, for trnsp.exe. Only the library is built, without libelf
# (libdwarf reads ELF itself) and without zlib.
#
# usage: build-libdwarf-mingw.sh <work folder> <CMake toolchain file>
# Result: <work folder>/install/{lib/libdwarf.a,include/libdwarf.h,include/dwarf.h}
# Runs once: a finished build is reused.
set -euo pipefail
work=$(mkdir -p "$1" && cd "$1" && pwd)
toolchain=$2
install=$work/install
if [ -f "$install/lib/libdwarf.a" ] && [ -f "$install/include/libdwarf.h" ]; then
  exit 0
fi

# The source package (needs a deb-src entry; scripts/install-deps.sh adds it).
src=$(find "$work" -maxdepth 1 -type d -name 'dwarfutils-*' | head -n 1)
if [ -z "$src" ]; then
  (cd "$work" && apt-get source dwarfutils >source.log 2>&1) || {
    echo "build-libdwarf-mingw: 'apt-get source dwarfutils' failed (see $work/source.log);" \
         "run scripts/install-deps.sh to enable Debian source packages" >&2
    exit 1
  }
  src=$(find "$work" -maxdepth 1 -type d -name 'dwarfutils-*' | head -n 1)
fi
[ -n "$src" ] || { echo "build-libdwarf-mingw: no dwarfutils source in $work" >&2; exit 1; }

rm -rf "$work/build" "$install"
cmake -S "$src" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DDWARF_WITH_LIBELF=OFF -DBUILD_NON_SHARED=ON -DBUILD_SHARED=OFF \
  -DBUILD_DWARFGEN=OFF -DBUILD_DWARFEXAMPLE=OFF -DDO_TESTING=OFF \
  -DHAVE_WINDOWS_PATH=ON >"$work/configure.log" 2>&1 || {
    echo "build-libdwarf-mingw: configure failed (see $work/configure.log)" >&2; exit 1; }
cmake --build "$work/build" --target dwarf-static >"$work/build.log" 2>&1 || {
    echo "build-libdwarf-mingw: build failed (see $work/build.log)" >&2; exit 1; }

mkdir -p "$install/lib" "$install/include"
cp "$work/build/libdwarf/libdwarf.h" "$src/libdwarf/dwarf.h" "$install/include/"
cp "$work/build/libdwarf/libdwarf.a" "$install/lib/"
