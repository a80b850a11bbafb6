#!/usr/bin/env python3
"""Compiles resources/tolmaro.rc with llvm-rc and checks what the executable would carry: the
icon group MAINICON (Russian) with its four images, and the version record (fixed part, the
Russian / code page 1251 string table, the translation entry).

llvm-rc does no preprocessing of its own here and reads UTF-8, so the file's few macros from
<windows.h> are replaced by their values and its Windows-1251 text is recoded first.

Usage: check_resources.py LLVM_RC RESOURCES_FOLDER     (exit 77 when llvm-rc cannot be run)
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

WINDOWS_H = {  # the values of <windows.h> that tolmaro.rc uses
    "LANG_RUSSIAN": "0x19", "SUBLANG_DEFAULT": "0x01", "VOS__WINDOWS32": "0x4L",
    "VFT_APP": "0x1L", "VFT2_UNKNOWN": "0x0L",
}
RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
RUSSIAN = 0x0419


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def prepare(rc_bytes):
    text = rc_bytes.decode("cp1251")
    lines = []
    for line in text.splitlines():
        stripped = line.strip()
        if stripped.startswith("#") or stripped.startswith("//"):
            continue
        for name, value in WINDOWS_H.items():
            line = line.replace(name, value)
        lines.append(line)
    return "\n".join(lines) + "\n"


def read_id(data, pos):
    """A name or ordinal in a .res header: 0xFFFF + ordinal, or a 0-terminated UTF-16 name."""
    first, = struct.unpack_from("<H", data, pos)
    if first == 0xFFFF:
        return struct.unpack_from("<H", data, pos + 2)[0], pos + 4
    end = pos
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[pos:end].decode("utf-16-le"), end + 2


def resources(data):
    """Yields (type, name, language, bytes) of every resource in a .res file."""
    pos = 0
    while pos + 8 <= len(data):
        size, header_size = struct.unpack_from("<II", data, pos)
        kind, p = read_id(data, pos + 8)
        name, p = read_id(data, p)
        p = (p + 3) & ~3
        _, _, language, _, _ = struct.unpack_from("<IHHII", data, p)
        body = data[pos + header_size:pos + header_size + size]
        if size:
            yield kind, name, language, body
        pos = (pos + header_size + size + 3) & ~3


def version_node(data, pos):
    """One node of a version record: (key, value bytes, value is text, children, end)."""
    length, value_length, is_text = struct.unpack_from("<HHH", data, pos)
    end = pos + length
    key_end = pos + 6
    while struct.unpack_from("<H", data, key_end)[0] != 0:
        key_end += 2
    key = data[pos + 6:key_end].decode("utf-16-le")
    p = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if is_text else value_length
    value = data[p:p + value_size]
    p = (p + value_size + 3) & ~3
    children = []
    while p < end:
        child = version_node(data, p)
        children.append(child)
        p = (child[4] + 3) & ~3
    return key, value, is_text, children, end


def check_version(body):
    key, fixed, _, children, _ = version_node(body, 0)
    if key != "VS_VERSION_INFO":
        fail("the version record is called %r" % key)
    (signature, _, file_ms, file_ls, product_ms, product_ls, flags_mask, flags, os_kind,
     file_type, _, _, _) = struct.unpack_from("<13I", fixed, 0)
    expected = (0xFEEF04BD, 0x00010000, 0, 0x00010000, 0, 0x3F, 0, 4, 1)
    got = (signature, file_ms, file_ls, product_ms, product_ls, flags_mask, flags, os_kind,
           file_type)
    if got != expected:
        fail("fixed part %r, expected %r" % ([hex(v) for v in got],
                                             [hex(v) for v in expected]))
    blocks = {child[0]: child for child in children}
    tables = blocks["StringFileInfo"][3]
    if [t[0] for t in tables] != ["041904E3"]:
        fail("string tables %r, expected the one of 041904E3" % [t[0] for t in tables])
    strings = {s[0]: s[1].decode("utf-16-le").rstrip("\0") for s in tables[0][3]}
    for name, value in {"FileDescription": "Онлайн-переводчик", "FileVersion": "1.0.0.0",
                        "ProductVersion": "1.0.0.0", "InternalName": "",
                        "LegalTrademarks": "", "OriginalFilename": "",
                        "ProductName": ""}.items():
        if strings.get(name) != value:
            fail("%s is %r, expected %r" % (name, strings.get(name), value))
    translation = blocks["VarFileInfo"][3][0]
    if translation[0] != "Translation" or translation[1] != struct.pack("<HH", RUSSIAN, 1251):
        fail("translation entry %r" % (translation[:2],))


def check_icon_group(body, icons):
    _, kind, count = struct.unpack_from("<HHH", body, 0)
    images = []
    for i in range(count):
        w, h, _, _, _, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", body, 6 + 14 * i)
        if icons.get(icon_id) is None or len(icons[icon_id]) != size:
            fail("MAINICON names icon %d of %d bytes, which is not there" % (icon_id, size))
        images.append((w, h, bits))
    if (kind, images) != (1, [(16, 16, 8), (16, 16, 24), (32, 32, 8), (48, 48, 8)]):
        fail("MAINICON holds %r" % images)


def main():
    llvm_rc, folder = sys.argv[1], sys.argv[2]
    if not shutil.which(llvm_rc) and not os.path.exists(llvm_rc):
        print("SKIP: %s is not there" % llvm_rc)
        sys.exit(77)
    with open(os.path.join(folder, "tolmaro.rc"), "rb") as f:
        source = prepare(f.read())
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(os.path.join(folder, "tolmaro.ico"), work)
        with open(os.path.join(work, "tolmaro.rc"), "w", encoding="utf-8") as f:
            f.write(source)
        result = subprocess.run([llvm_rc, "/C", "65001", "/FO", "tolmaro.res", "tolmaro.rc"],
                                cwd=work, capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            fail("llvm-rc: " + result.stdout + result.stderr)
        with open(os.path.join(work, "tolmaro.res"), "rb") as f:
            res = f.read()
    found = list(resources(res))
    icons = {name: body for kind, name, _, body in found if kind == RT_ICON}
    groups = [(name, lang, body) for kind, name, lang, body in found if kind == RT_GROUP_ICON]
    versions = [(name, lang, body) for kind, name, lang, body in found if kind == RT_VERSION]
    if [(n, l) for n, l, _ in groups] != [("MAINICON", RUSSIAN)]:
        fail("icon groups %r, expected MAINICON in Russian" % [(n, l) for n, l, _ in groups])
    check_icon_group(groups[0][2], icons)
    if [(n, l) for n, l, _ in versions] != [(1, RUSSIAN)]:
        fail("version records %r, expected one in Russian" % [(n, l) for n, l, _ in versions])
    check_version(versions[0][2])
    print("resources ok: MAINICON with 4 images, version record 1.0.0.0 (0419/1251)")


if __name__ == "__main__":
    main()
