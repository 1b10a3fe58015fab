#!/usr/bin/env python3
"""Writes the four build-tool archives of the network tests and their
SHA-256 digests (hashlib), under the names the launcher's tool table uses.

The ".zip" names hold tar archives and the Python archive is tar inside
gzip: the tests' tar.exe, like the system's, goes by the content. Each
archive has the tool's program, files the prune list removes and files it
keeps:
  llvm-mingw, cmake: one top folder (the launcher drops that level)
  ninja: a single file at the top
  python: several top-level entries
"""
import hashlib
import io
import os
import sys
import tarfile

TOOLS = {
    "llvm-mingw-20260616-ucrt-x86_64.zip": ("tar", "llvm-mingw-20260616-ucrt-x86_64/", [
        "bin/clang++.exe", "bin/clang.exe", "bin/ld.lld.exe",
        "bin/aarch64-w64-mingw32-clang.exe", "bin/arm64ec-w64-mingw32-clang.exe",
        "bin/armv7-w64-mingw32-clang.exe", "bin/i686-w64-mingw32-clang.exe",
        "bin/lldb.exe", "bin/liblldb.dll", "bin/lldb-server.exe", "bin/libpython3.11.dll",
        "bin/clangd.exe", "bin/clang-tidy.exe", "bin/libclang_rt.asan_dynamic-x86_64.dll",
        "bin/x86_64-w64-mingw32-clang.exe",
        "aarch64-w64-mingw32/lib/libc++.a", "arm64ec-w64-mingw32/lib/libc++.a",
        "armv7-w64-mingw32/lib/libc++.a", "i686-w64-mingw32/lib/libc++.a",
        "x86_64-w64-mingw32/lib/libc++.a",
        "python/lib/site.py", "busybox/busybox.exe",
        "lib/clang/22/lib/linux/libclang_rt.a", "lib/clang/22/lib/windows/libclang_rt.builtins-x86_64.a",
    ]),
    "cmake-3.31.12-windows-x86_64.zip": ("tar", "cmake-3.31.12-windows-x86_64/", [
        "bin/cmake.exe", "bin/cmake-gui.exe", "bin/ctest.exe",
        "doc/cmake-3.31/Copyright.txt", "man/man1/cmake.1",
        "share/cmake-3.31/Help/index.rst", "share/cmake-3.31/Modules/CMakeCXXInformation.cmake",
    ]),
    "ninja-win.zip": ("tar", "", ["ninja.exe"]),
    "cpython-3.12.13+20260807-x86_64-pc-windows-msvc-install_only.tar.gz": ("gz", "", [
        "python.exe", "python312.dll", "python.pdb", "python312.pdb",
        "DLLs/_ssl.pyd", "DLLs/_ssl.pdb", "DLLs/_tkinter.pyd",
        "DLLs/tcl86t.dll", "DLLs/tk86t.dll", "DLLs/t86t.dll", "DLLs/86t.dll", "DLLs/libffi-8.dll",
        "tcl/tcl8.6/init.tcl", "Lib/idlelib/idle.py", "Lib/site-packages/README.txt",
        "Lib/ensurepip/__init__.py", "Lib/os.py",
    ]),
}


def archive(kind, top, files):
    """A tar (or tar inside gzip) of `files`, a dict of name to bytes, each
    below the folder prefix `top`, with an entry for every folder."""
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w:gz" if kind == "gz" else "w", format=tarfile.USTAR_FORMAT) as tar:
        folders = set()
        for name, body in files.items():
            parts = (top + name).split("/")
            for depth in range(1, len(parts)):
                folder = "/".join(parts[:depth])
                if folder not in folders:
                    folders.add(folder)
                    info = tarfile.TarInfo(folder)
                    info.type = tarfile.DIRTYPE
                    info.mode = 0o755
                    tar.addfile(info)
            info = tarfile.TarInfo(top + name)
            info.size = len(body)
            info.mode = 0o755
            tar.addfile(info, io.BytesIO(body))
    return data.getvalue()


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    lines = []
    for name, (kind, top, files) in TOOLS.items():
        data = archive(kind, top, {file: f"{file} of the test archive\n".encode() * 50 for file in files})
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        lines.append(f"{hashlib.sha256(data).hexdigest()}  {name}\n")
    with open(os.path.join(out, "digests.txt"), "w") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
