#!/usr/bin/env python3
"""Writes the small seed inputs of each fuzz target into fuzz/corpus/<target>/.

Seeds are starting points, not tests: a few well-formed inputs of each kind
(archives with each compression method, preference texts with the oddities
SketchUp writes, version texts), so the fuzzer begins from inputs that reach
deep into the readers. The zip target also starts from tests/corpus/*.qvl.

Run it again after changing it and commit the outputs:
    python3 fuzz/make-seeds.py
"""
import io
import os
import shutil
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))

MANIFEST = ('{"created_at":"2025-01-01T00:00:00+08:00","creator":"Quorvel Sync",'
            '"creator_version":"0.5.7","description":"种子","payload":{"env_count":1,'
            '"has_env":true,"has_plugins":true,"has_shortcuts":true,"plugins_count":1,'
            '"shortcuts_count":1},"su_version":"2024","version":"1.0"}')
METADATA = '{"created_at":"2020-01-01T00:00:00","includes_shortcuts":true,"manager_version":"1.0"}'
SHARED = ('\ufeff{"Shared for All Computers":{"Preferences":{"MaxUndo":100,},},'
          '"Windows Only":{"Settings":{"Num_Shortcuts":1,"Shortcut_1":"0x0000,76,selectLineTool:",}},'
          '"timestamp":1700000000,}')
PRIVATE = ('{"This Computer Only":{"Extensions":{"su_a":1,"su_b":0},'
           '"File Locations":{"Templates":"C:\\\\Users\\\\u\\\\Templates"},'
           '"su_lang":{"language":"\\"zh-CN\\""}}}')

DEEP = "[" * 100_000 + "]" * 100_000
MANY_OBJECTS = "[" + ",".join(["{}"] * 30_000) + "]"


def zip_bytes(entries, method):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression=method) as archive:
        for name, data in entries:
            # A fixed time keeps the seeds the same from one run to the next.
            archive.writestr(zipfile.ZipInfo(name, date_time=(2025, 1, 1, 0, 0, 0)), data,
                             compress_type=method)
    return out.getvalue()


def seeds():
    backup = [("manifest.json", MANIFEST), ("qvl_shared_prefs.json", SHARED),
              ("qvl_private_prefs.json", PRIVATE), ("Plugins/", ""), ("Plugins/a.rb", "puts 1\n" * 8),
              ("Templates/模板.skp", "t"), ("Styles/s.style", "s")]
    yield "zip_archive", "backup-stored.qvl", zip_bytes(backup, zipfile.ZIP_STORED)
    yield "zip_archive", "backup-deflate.qvl", zip_bytes(backup, zipfile.ZIP_DEFLATED)
    yield "zip_archive", "backup-bzip2.qvl", zip_bytes(backup[:3], zipfile.ZIP_BZIP2)
    yield "zip_archive", "backup-lzma.qvl", zip_bytes(backup[:3], zipfile.ZIP_LZMA)
    yield "zip_archive", "legacy.qvl", zip_bytes(
        [("metadata.json", METADATA), ("shortcuts_settings.json", SHARED), ("Plugins/b.rb", "b")],
        zipfile.ZIP_DEFLATED)
    # Inputs that once crashed or exhausted the readers: a manifest nested 100,000 deep, and
    # one of 30,000 empty objects (a few hundred bytes once compressed).
    for name, text in (("deep-manifest.qvl", DEEP), ("many-objects-manifest.qvl", MANY_OBJECTS)):
        yield "zip_archive", name, zip_bytes([("manifest.json", text)], zipfile.ZIP_DEFLATED)
    yield "zip_archive", "odd-names.qvl", zip_bytes(
        [("a\\b.rb", "x"), ("../up.rb", "x"), ("C:/drive.rb", "x"), ("dir\\", "")],
        zipfile.ZIP_STORED)

    for i, name in enumerate([b"Plugins/a.rb", b"Plugins/", b"a\\b\\..\\c", b"../../etc/passwd",
                              b"C:\\x", b"\\\\server\\share\\x", b"\\\\?\\C:\\x", b"./a/./b",
                              "名字/文件.rb".encode(), "名字.rb".encode("gbk"), b"a/\xff\xfe/b"]):
        yield "entry_path", f"name-{i}", name

    for i, text in enumerate([SHARED, PRIVATE, MANIFEST, METADATA, "[1,2,[3,{}],]",
                              '{"s":"a,]\\"}","n":-0.0,"e":1e-7,"u":"\\ud83d\\ude00"}',
                              "18446744073709551615", "-9223372036854775808", "[]", "null",
                              # Just past the nesting limit: the full-size inputs above
                              # would slow every run of this target tenfold.
                              "[" * 600 + "]" * 600, '{"a":' * 600 + "1" + "}" * 600]):
        yield "json_text", f"text-{i}", text.encode()

    for i, text in enumerate([b"0.5.10\x000.5.7", b"2024", b"+1.2\x001.2.0", b"4294967296\x001",
                              b"1..2\x001.0.2", b"..", b"a/b", b"2025\\x"]):
        yield "version_text", f"version-{i}", text

    for i, text in enumerate([
            "module Acme\n  NAME = 'Roof'.freeze\n  ext = SketchupExtension.new(NAME, 'acme/main')\n"
            "  ext.version = \"2.1\"\n  ext.creator = 'Acme'\n  Sketchup.register_extension(ext, true)\nend\n",
            "=begin\nx\n=end\n# comment \"\ne = SketchupExtension.new(\n  \"A\\\"B#{c}\",\n  'x'\n)\n",
            "e = ::SketchupExtension.new 'It\\'s', \"p\" ; e.version = V\nV = '1'",
            "e = SketchupExtension.new(\"\xe5\x90\x8d\xff\"",
    ]):
        yield "loader_text", f"loader-{i}", text.encode("utf-8", "surrogateescape") if isinstance(text, str) else text


def main():
    corpus = os.path.join(HERE, "corpus")
    shutil.rmtree(corpus, ignore_errors=True)
    for target, name, data in seeds():
        if isinstance(data, str):
            data = data.encode()
        os.makedirs(os.path.join(corpus, target), exist_ok=True)
        with open(os.path.join(corpus, target, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
