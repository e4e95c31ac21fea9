#!/usr/bin/env python3
"""Checks that a Windows program carries its icon: icon group 1, the one
Explorer and the window class take, with every image it lists present.

usage: program_icon.py PROGRAM.exe
"""
import struct
import sys

RT_ICON, RT_GROUP_ICON = 3, 14


def main():
    program = sys.argv[1]
    with open(program, "rb") as file:
        data = file.read()
    header = struct.unpack_from("<I", data, 0x3C)[0]
    section_count, optional_size = struct.unpack_from("<H", data, header + 6)[0], \
        struct.unpack_from("<H", data, header + 20)[0]
    sections = header + 24 + optional_size
    for i in range(section_count):
        name, _, address, _, offset = struct.unpack_from("<8sIIII", data, sections + 40 * i)
        if name.rstrip(b"\0") == b".rsrc":
            break
    else:
        sys.exit(f"FAILED: {program} has no resources")

    def directory(at):
        """The entries of the resource directory at `at` (an offset into .rsrc)."""
        named, numbered = struct.unpack_from("<HH", data, offset + at + 12)
        return dict(struct.unpack_from("<II", data, offset + at + 16 + 8 * k)
                    for k in range(named + numbered))

    def first_data(entry):
        """The bytes of the first language's data below a name entry."""
        languages = directory(entry & 0x7FFFFFFF)
        data_entry = next(iter(languages.values()))
        rva, size = struct.unpack_from("<II", data, offset + data_entry)
        return data[offset + rva - address:offset + rva - address + size]

    types = directory(0)
    groups = directory(types[RT_GROUP_ICON] & 0x7FFFFFFF) if RT_GROUP_ICON in types else {}
    if 1 not in groups:
        sys.exit(f"FAILED: {program} has no icon group 1")
    group = first_data(groups[1])
    count = struct.unpack_from("<H", group, 4)[0]
    listed = {struct.unpack_from("<H", group, 6 + 14 * k + 12)[0] for k in range(count)}
    images = directory(types[RT_ICON] & 0x7FFFFFFF) if RT_ICON in types else {}
    if count == 0 or not listed <= images.keys():
        sys.exit(f"FAILED: {program}'s icon lists images it does not carry")
    print(f"ok: {program.rsplit('/', 1)[-1]} carries its icon ({count} sizes)")


if __name__ == "__main__":
    main()
