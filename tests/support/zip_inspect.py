#!/usr/bin/env python3
"""Describes a ZIP archive as JSON, read by Python's zipfile (an implementation
independent of ours) plus a raw look at each local header and the end records.

usage: zip_inspect.py ARCHIVE [READ_LIMIT | names]

Entries up to READ_LIMIT bytes (default 64 MiB) are read through zipfile, which
checks their CRC-32; entries up to 1 MiB also carry their content as hex. With
"names", entries are described by their names only (quick for huge counts).
"""
import json
import struct
import sys
import zipfile


def main():
    path = sys.argv[1]
    names_only = len(sys.argv) > 2 and sys.argv[2] == "names"
    read_limit = int(sys.argv[2]) if len(sys.argv) > 2 and not names_only else 64 << 20
    result = {"entries": []}
    with open(path, "rb") as raw, zipfile.ZipFile(path) as archive:
        result["comment"] = archive.comment.decode("latin-1")
        raw.seek(0, 2)
        size = raw.tell()
        raw.seek(size - 22)
        end = raw.read(22)
        result["ends_with_end_record"] = end[:4] == b"PK\x05\x06" and end[20:22] == b"\0\0"
        raw.seek(max(0, size - 42))
        result["has_zip64_end"] = raw.read(4) == b"PK\x06\x07" and size >= 42
        for info in archive.infolist():
            if names_only:
                result["entries"].append({"name": info.filename})
                continue
            raw.seek(info.header_offset)
            (signature, needed, flags, method, time, date, crc, compressed, uncompressed,
             name_length, extra_length) = struct.unpack("<IHHHHHIIIHH", raw.read(30))
            local_name = raw.read(name_length)
            entry = {
                "name": info.filename,
                "flag_bits": info.flag_bits,
                "method": info.compress_type,
                "date_time": list(info.date_time),
                "create_system": info.create_system,
                "create_version": info.create_version,
                "extract_version": info.extract_version,
                "external_attr": info.external_attr,
                "internal_attr": info.internal_attr,
                "crc": info.CRC,
                "compressed_size": info.compress_size,
                "size": info.file_size,
                "header_offset": info.header_offset,
                "extra_hex": info.extra.hex(),
                "comment": info.comment.decode("latin-1"),
                # The local header must say what the central directory says.
                "local_matches": signature == 0x04034B50 and needed == info.extract_version
                and flags == info.flag_bits and method == info.compress_type
                and crc == info.CRC and compressed == info.compress_size
                and uncompressed == info.file_size and local_name == info.orig_filename.encode(
                    "utf-8" if info.flag_bits & 0x800 else "cp437")
                and extra_length == 0,
                "local_dos_time": [time, date],
            }
            if info.file_size <= read_limit:
                content = archive.read(info)  # raises on a CRC mismatch
                entry["read_ok"] = True
                if len(content) <= 1 << 20:
                    entry["content_hex"] = content.hex()
            result["entries"].append(entry)
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
