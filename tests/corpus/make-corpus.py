#!/usr/bin/env python3
"""Writes the corpus of damaged and hostile archives next to this script.

Each file is small and shows one way an archive can be broken: cut short,
a central directory that points past the end, absurd sizes and counts, data
that fails its CRC-32 or does not decompress with its method, encryption, an
unknown method, names that try to leave the target folder, names in GBK or
wrongly flagged as UTF-8, entries that land on one path, JSON documents
nested or repeated far beyond any real file. The tests run
archive inspection and restore over every *.qvl here; neither may crash, and
a failed restore must leave the target as it was.

Run it again after changing it and commit the outputs:
    python3 tests/corpus/make-corpus.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

MANIFEST = (b'{"created_at":"2025-01-01T00:00:00+08:00","creator":"Quorvel Sync",'
            b'"creator_version":"0.5.7","description":"corpus","payload":{"env_count":1,'
            b'"has_env":true,"has_plugins":true,"has_shortcuts":true,"plugins_count":1,'
            b'"shortcuts_count":1},"su_version":"2024","version":"1.0"}')
METADATA = b'{"created_at":"2020-01-01T00:00:00","includes_shortcuts":true,"manager_version":"1.0"}'


def entry(name, data, method=0, payload=None, crc=None, size=None, comp_size=None, flags=0,
          offset=None, local_name=None):
    """One entry; `payload` is the stored data when it is not `data` as is."""
    if isinstance(name, str):
        name = name.encode()
    if payload is None:
        if method == 8:
            compressor = zlib.compressobj(6, zlib.DEFLATED, -15)
            payload = compressor.compress(data) + compressor.flush()
        else:
            payload = data
    return dict(name=name, data=data, method=method, payload=payload,
                crc=zlib.crc32(data) if crc is None else crc,
                size=len(data) if size is None else size,
                comp_size=len(payload) if comp_size is None else comp_size,
                flags=flags, offset=offset, local_name=local_name)


def archive(entries, count=None, cd_offset=None, cd_size=None, comment_length=0):
    out = b""
    directory = b""
    for e in entries:
        local_offset = len(out)
        local_name = e["local_name"] if e["local_name"] is not None else e["name"]
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, e["flags"], e["method"], 0, 0x5021,
                           e["crc"], e["comp_size"], e["size"], len(local_name), 0)
        out += local_name + e["payload"]
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | 45, 20, e["flags"],
                                 e["method"], 0, 0x5021, e["crc"], e["comp_size"], e["size"],
                                 len(e["name"]), 0, 0, 0, 0, 0o100644 << 16,
                                 local_offset if e["offset"] is None else e["offset"])
        directory += e["name"]
    n = len(entries) if count is None else count
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, n, n,
                      len(directory) if cd_size is None else cd_size,
                      len(out) if cd_offset is None else cd_offset, comment_length)
    return out + directory + end


def good_entries():
    return [
        entry("manifest.json", MANIFEST),
        entry("Plugins/a.rb", b"puts 'a'\n" * 40, 8),
        entry("Plugins/a/b.rb", b"puts 'b'\n"),
        entry("Templates/Plan.skp", b"\x00skp" * 64),
        entry("Styles/s.style", b"style"),
    ]


def main():
    corpus = {}
    good = archive(good_entries())
    corpus["empty.qvl"] = b""
    corpus["plain-text.qvl"] = b"This is not an archive.\n"
    corpus["end-record-only.qvl"] = archive([])
    corpus["truncated-half.qvl"] = good[: len(good) // 2]
    corpus["truncated-in-central-directory.qvl"] = good[:-30]
    corpus["truncated-last-byte.qvl"] = good[:-1]
    corpus["central-directory-past-end.qvl"] = archive(good_entries(), cd_offset=0x7FFFFF00)
    corpus["central-directory-size-absurd.qvl"] = archive(good_entries(), cd_size=0xFFFFFFF0)
    corpus["entry-count-absurd.qvl"] = archive(good_entries(), count=0xFFFF)
    corpus["comment-longer-than-file.qvl"] = archive(good_entries(), comment_length=0xFFFF)
    zip64 = archive(good_entries(), count=0xFFFF, cd_offset=0xFFFFFFFF)
    end = zip64.rfind(b"PK\x05\x06")
    locator = struct.pack("<IIQI", 0x07064B50, 0, 0xFFFFFFFF00, 1)
    corpus["zip64-locator-to-nowhere.qvl"] = zip64[:end] + locator + zip64[end:]
    corpus["local-header-past-end.qvl"] = archive(
        good_entries()[:1] + [entry("Plugins/a.rb", b"x", offset=0x7FFFFFF0)])
    corpus["absurd-sizes.qvl"] = archive(
        good_entries()[:1] + [entry("Plugins/a.rb", b"x", size=0xFFFFFFFF, comp_size=0xFFFFFFFF)])
    corpus["plugin-crc-mismatch.qvl"] = archive(
        good_entries() + [entry("Plugins/z.rb", b"zzz", crc=0xDEADBEEF)])
    corpus["manifest-crc-mismatch.qvl"] = archive(
        [entry("manifest.json", MANIFEST, crc=0x12345678)] + good_entries()[1:])
    for method, name in [(8, "deflate"), (12, "bzip2"), (14, "lzma"), (93, "zstd"), (95, "xz")]:
        corpus["undecodable-%s.qvl" % name] = archive(
            good_entries() + [entry("Styles/z.style", b"x" * 1000, method,
                                    payload=b"\x13\x37garbage" * 20)])
    corpus["encrypted-plugin.qvl"] = archive(
        good_entries() + [entry("Plugins/secret.rb", b"s" * 20, flags=1)])
    corpus["unknown-method.qvl"] = archive(
        good_entries() + [entry("Plugins/ppmd.rb", b"p", 98, payload=b"p")])
    corpus["overlapping-entries.qvl"] = archive(
        good_entries() + [entry("Plugins/again.rb", MANIFEST, offset=0)])
    corpus["local-name-differs.qvl"] = archive(
        good_entries() + [entry("Plugins/c.rb", b"c", local_name=b"../../c.rb")])
    bomb = b"\0" * (8 * 1024 * 1024)
    corpus["deflate-bomb.qvl"] = archive(
        good_entries() + [entry("Plugins/bomb.rb", bomb, 8, size=100, crc=zlib.crc32(bomb[:100]))])
    corpus["hostile-names.qvl"] = archive(good_entries() + [
        entry("Plugins/../../../escape.rb", b"e"),
        entry("Plugins/..\\..\\escape2.rb", b"e"),
        entry("/Plugins/rooted.rb", b"r"),
        entry("C:\\Plugins\\drive.rb", b"d"),
        entry("\\\\server\\share\\Plugins\\unc.rb", b"u"),
        entry(b"Plugins/nul\x00.rb", b"n"),
        entry(b"Plugins/\xff\xfe.rb", b"bad utf-8"),
    ])
    corpus["file-where-folder-goes.qvl"] = archive(
        good_entries() + [entry("Plugins/x", b"file"), entry("Plugins/x/y.rb", b"y")])
    corpus["gbk-names.qvl"] = archive(good_entries() + [
        entry(b"Plugins/\xb2\xe5\xbc\xfe.rb", b"gbk, unflagged"),
        entry(b"Plugins/\xd6\xd0\xce\xc4.rb", b"another gbk name"),
        entry(b"Plugins/\xb2\xe5\xbc\xfe/\x95\x5c.rb", b"a trail byte that is a backslash"),
    ])
    corpus["gbk-name-flagged-utf8.qvl"] = archive(good_entries() + [
        entry(b"Plugins/\xd6\xd0\xce\xc4.rb", b"flag says utf-8", flags=0x800),
    ])
    corpus["backslash-folder-entry.qvl"] = archive(good_entries() + [
        entry("Plugins\\sub\\", b""),
        entry("Plugins\\sub\\c.rb", b"c"),
    ])
    corpus["same-path-twice.qvl"] = archive(good_entries() + [
        entry("Plugins\\a.rb", b"would overwrite Plugins/a.rb"),
    ])
    corpus["same-path-after-replacement.qvl"] = archive(good_entries() + [
        entry(b"Plugins/\xff.rb", b"one"),
        entry(b"Plugins/\xfe.rb", b"two"),
    ])
    deep = b"[" * 100000 + b"]" * 100000
    corpus["deep-manifest.qvl"] = archive(
        [entry("manifest.json", deep, 8)] + good_entries()[1:])
    corpus["deep-subsets.qvl"] = archive(good_entries() + [
        entry("qvl_private_prefs.json", b'{"This Computer Only":' + deep + b"}", 8),
        entry("qvl_shared_prefs.json", b'{"Windows Only":{"Settings":' + deep + b"}}", 8),
    ])
    many = b"[" + b"{}," * 5000000 + b"{}]"
    corpus["many-values-manifest.qvl"] = archive(
        [entry("manifest.json", many, 8)] + good_entries()[1:])
    corpus["legacy-deep-shortcuts.qvl"] = archive([
        entry("metadata.json", METADATA),
        entry("Plugins/legacy.rb", b"legacy"),
        entry("shortcuts_settings.json", deep, 8),
    ])
    corpus["legacy-damaged-plugins.qvl"] = archive([
        entry("metadata.json", METADATA),
        entry("Plugins/legacy.rb", b"legacy" * 50, 8, payload=b"\xff" * 30),
        entry("shortcuts_settings.json", b'{"Num_Shortcuts":0}'),
    ])

    for old in os.listdir(HERE):
        if old.endswith(".qvl"):
            os.remove(os.path.join(HERE, old))
    for name, data in sorted(corpus.items()):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
