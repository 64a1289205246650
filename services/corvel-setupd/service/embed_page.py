"""Writes the C++ table of the installer page's files from the page's build folder.

    embed_page.py FOLDER OUT.cpp SYMBOL

One entry per file, sorted by path in byte order, with its SHA-256 and modification time. A folder
that does not exist gives an empty table: that build carries no page.
"""

import hashlib
import os
import sys


def files_of(folder):
    found = []
    if not os.path.isdir(folder):
        return found
    for root, _dirs, names in os.walk(folder):
        for name in names:
            full = os.path.join(root, name)
            relative = os.path.relpath(full, folder).replace(os.sep, "/")
            found.append((relative.encode(), full))
    return sorted(found)


def cpp_text(data):
    return '"' + "".join(f"\\{byte:03o}" for byte in data) + '"'


def main(folder, out, symbol):
    parts = ['#include "corvel-setupd/service/page.hpp"', "", "namespace corvel::setupd {",
             "namespace {", ""]
    entries = []
    for index, (path, full) in enumerate(files_of(folder)):
        with open(full, "rb") as file:
            data = file.read()
        parts.append(f"constexpr char FILE_{index}[] =")
        for start in range(0, len(data), 64):
            parts.append("    " + cpp_text(data[start:start + 64]))
        if not data:
            parts.append('    ""')
        parts[-1] += ";"
        entries.append(
            f"    PageFile{{{cpp_text(path)}, {{FILE_{index}, {len(data)}}}, "
            f'"{hashlib.sha256(data).hexdigest()}", {int(os.stat(full).st_mtime)}}},')
    parts.append("")
    if entries:
        parts.append("constexpr PageFile FILES[] = {")
        parts.extend(entries)
        parts.append("};")
        table = "FILES"
    else:
        table = ""
    parts += ["", "}  // namespace", "",
              f"extern const std::span<const PageFile> {symbol};",
              f"const std::span<const PageFile> {symbol}{{{table}}};", "",
              "}  // namespace corvel::setupd", ""]
    text = "\n".join(parts)
    if os.path.exists(out) and open(out).read() == text:
        return
    with open(out, "w") as file:
        file.write(text)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3])
