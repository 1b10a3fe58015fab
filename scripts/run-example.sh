#!/usr/bin/env bash
# The main job on a fresh Debian 12 machine: install what is needed, build
# trnsp, compile the bundled guest program with the MIPS cross compiler and
# recompile it (trnsp's progress and report, and what it wrote), build the
# generated sources into a program with the test runtime, run it and run the
# same ELF under qemu's user mode, and say whether the two agree. Exits 0
# only when they do.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh

cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" --target trnsp test_runtime_headers
trnsp=$root/build/linux/recompiler/frontend/trnsp

work=$root/build/example/hello
rm -rf "$work"
mkdir -p "$work"

echo "=== compiling examples/hello/hello.c for the guest (R5900, freestanding)"
mipsel-linux-gnu-gcc -march=r5900 -mabi=32 -msoft-float -mno-abicalls -fno-pic -static \
  -nostdlib -e _start -Wl,-Ttext=0x100000 -Wl,--build-id=none -O1 -g \
  examples/hello/hello.c -o "$work/hello.elf"
mipsel-linux-gnu-nm --defined-only "$work/hello.elf" | grep -i ' t ' | sort

echo "=== trnsp examples/hello/hello.toml"
status=0
(cd "$work" && "$trnsp" "$root/examples/hello/hello.toml") || status=$?
echo "=== trnsp exit status: $status"

if [ -d "$work/generated" ]; then
  echo "=== written to build/example/hello/generated:"
  ls -l "$work/generated"
fi
[ $status -eq 0 ] || exit $status

# The game's runtime is not part of this repository; the test runtime under
# tests/recompiler/runtime implements the same interface, so the generated
# sources are compiled and linked against it to show they form a program.
echo "=== compiling and linking the generated sources with the test runtime"
rt=$root/tests/recompiler/runtime
g++ -std=c++20 -O1 -msse4.1 -w \
  -I "$rt/include" -I "$root/build/linux/tests/recompiler/runtime/generated" -I "$work/generated" \
  "$work"/generated/*.cpp "$rt/ps2_runtime.cpp" "$rt/ps2_handlers.cpp" "$rt/function_table.cpp" \
  "$rt/guest_program.cpp" "$rt/runner/guest_runner_main.cpp" -o "$work/hello_recompiled"
echo "=== linked: build/example/hello/hello_recompiled"

# The recompiled program loads the guest's data from the same ELF and runs
# the generated functions; qemu runs the ELF's own code. Both print what the
# guest computed and end with its exit status.
echo "=== build/example/hello/hello_recompiled hello.elf"
recompiled_status=0
"$work/hello_recompiled" "$work/hello.elf" > "$work/recompiled.out" 2>&1 || recompiled_status=$?
cat "$work/recompiled.out"
echo "(exit status $recompiled_status)"
echo "=== qemu-mipsel hello.elf"
qemu_status=0
qemu-mipsel "$work/hello.elf" > "$work/qemu.out" 2>&1 || qemu_status=$?
cat "$work/qemu.out"
echo "(exit status $qemu_status)"
if cmp -s "$work/recompiled.out" "$work/qemu.out" && [ $recompiled_status -eq $qemu_status ]; then
  echo "=== the recompiled program and qemu agree: same output, same exit status"
else
  echo "=== the recompiled program and qemu DISAGREE:"
  diff "$work/qemu.out" "$work/recompiled.out" || true
  exit 1
fi
