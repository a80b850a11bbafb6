#!/usr/bin/env python3
"""Checks Windows executables as built, without running them: the machine type, that they import
from the system's DLLs only (the C and C++ run-times are linked in), that no manifest is
embedded, and, with --resources, that the icon group MAINICON (Russian) with its images and the
version record are present.

Usage: check_pe.py --machine i386|amd64 [--resources] EXE...
"""
import argparse
import struct
import sys

MACHINES = {"i386": 0x014C, "amd64": 0x8664}
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
RUSSIAN = 0x0419
# DLLs that every Windows system has; api-ms-win-* names are the system's own too.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "winmm.dll", "ws2_32.dll",
    "advapi32.dll", "msvcrt.dll", "comctl32.dll", "comdlg32.dll", "ole32.dll", "oleaut32.dll",
    "version.dll", "shlwapi.dll", "uxtheme.dll", "imm32.dll", "dwmapi.dll",
}


class Pe:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if d[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        self.machine, sections, _, _, _, opt_size, _ = struct.unpack_from("<HHIIIHH", d, pe + 4)
        opt = pe + 24
        magic = struct.unpack_from("<H", d, opt)[0]
        dirs = opt + (96 if magic == 0x10B else 112)
        count = struct.unpack_from("<I", d, dirs - 4)[0]
        self.dirs = [struct.unpack_from("<II", d, dirs + 8 * i) for i in range(count)]
        self.sections = []
        table = opt + opt_size
        for i in range(sections):
            vsize, va, rsize, raw = struct.unpack_from("<IIII", d, table + 40 * i + 8)
            self.sections.append((va, max(vsize, rsize), raw))

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError("RVA 0x%x outside every section" % rva)

    def cstring(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii")

    def imports(self):
        rva, size = self.dirs[1] if len(self.dirs) > 1 else (0, 0)
        names = []
        if not rva:
            return names
        at = self.offset(rva)
        while True:
            desc = struct.unpack_from("<IIIII", self.data, at)
            if desc == (0, 0, 0, 0, 0):
                return names
            names.append(self.cstring(desc[3]))
            at += 20

    def resources(self):
        """{type: [(name, language)]}; names are ints or strings."""
        rva, _ = self.dirs[2] if len(self.dirs) > 2 else (0, 0)
        found = {}
        if not rva:
            return found
        base = self.offset(rva)

        def entries(at):
            named, ids = struct.unpack_from("<HH", self.data, base + at + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)
                if name & 0x80000000:
                    p = base + (name & 0x7FFFFFFF)
                    length = struct.unpack_from("<H", self.data, p)[0]
                    key = self.data[p + 2:p + 2 + 2 * length].decode("utf-16-le")
                else:
                    key = name
                yield key, target

        for kind, t1 in entries(0):
            for name, t2 in entries(t1 & 0x7FFFFFFF):
                for language, _ in entries(t2 & 0x7FFFFFFF):
                    found.setdefault(kind, []).append((name, language))
        return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--machine", choices=MACHINES, required=True)
    parser.add_argument("--resources", action="store_true")
    parser.add_argument("exe", nargs="+")
    args = parser.parse_args()
    failures = []
    for path in args.exe:
        pe = Pe(path)
        if pe.machine != MACHINES[args.machine]:
            failures.append("%s: machine 0x%04x, not %s" % (path, pe.machine, args.machine))
        for dll in pe.imports():
            low = dll.lower()
            if low not in SYSTEM_DLLS and not low.startswith("api-ms-win-"):
                failures.append("%s imports %s, which is no system DLL" % (path, dll))
        res = pe.resources()
        if RT_MANIFEST in res:
            failures.append("%s embeds a manifest" % path)
        if args.resources:
            if ("MAINICON", RUSSIAN) not in res.get(RT_GROUP_ICON, []):
                failures.append("%s: no icon group MAINICON (Russian): %s"
                                % (path, res.get(RT_GROUP_ICON)))
            if len(res.get(RT_ICON, [])) != 4:
                failures.append("%s: %d icon images, not 4" % (path, len(res.get(RT_ICON, []))))
            if (1, RUSSIAN) not in res.get(RT_VERSION, []):
                failures.append("%s: no version record 1 (Russian): %s"
                                % (path, res.get(RT_VERSION)))
        print("%s: machine 0x%04x, imports %s, resource types %s"
              % (path, pe.machine, ", ".join(pe.imports()), sorted(res, key=str)))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
