#!/usr/bin/env python3
"""Fails and kills a real restore at every file-changing system call.

For each system call below, the sample restore is run once per call it makes,
with strace making exactly that call fail (EIO) or killing the program there
(SIGKILL). After a failure the environment must be byte-identical to before
(or, when the failure hit only the clean-up after the commit, the restore
answered success); after a kill, the next restore must recover and then give
exactly what a restore of the untouched environment gives.

A restore keeps what it replaced as a history entry: after any kill, every
entry is whole (no half-built or half-deleted one is left) and one holds
the environment as it was; after a failure the restore either changed nothing
or answered success. An undo of that entry is killed at each rename too:
the recovery leaves either the restored environment or the one before it,
with a history that matches.

Four environments: SketchUp's own folders; a templates location of the
user's own, holding files of theirs, which a restore adds to and never
empties; two preference files of 10 MB each, whose old bytes a journal
must keep however large they are (killed only, at the calls that replace
files and sync, since every run writes them whole); and a restore of one
extension and one template alone, whose other items of the target are moved
back after the fill (at the calls that move, create and remove).

    restore_crash_test.py path/to/tidewell-cli [SYSCALL...]
"""
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import zipfile

SYSCALLS = sys.argv[2:] or ["openat", "write", "fsync", "syncfs", "fchmod", "chmod", "rename", "renameat2",
            "mkdir", "unlink", "unlinkat", "rmdir", "flock", "close"]
VERSION = "2024"


def roaming(root):
    return os.path.join(root, "Roaming", "SketchUp", "SketchUp " + VERSION, "SketchUp")


def local(root):
    return os.path.join(root, "Local", "SketchUp", "SketchUp " + VERSION, "SketchUp")


def write(path, content, mode=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)
    if mode is not None:
        os.chmod(path, mode)


def make_environment(root, scenario="default"):
    r, l = roaming(root), local(root)
    write(os.path.join(r, "Plugins", "old.rb"), "old")
    write(os.path.join(r, "Plugins", "old", "x.rb"), "old x")
    write(os.path.join(r, "Templates", "Old.skp"), "old template")
    write(os.path.join(r, "Templates", "notes.txt"), "the user's own")
    write(os.path.join(r, "Styles", "old.style"), "old style")
    blob = "x" * (10 << 20) if scenario == "large" else ""
    write(os.path.join(r, "SharedPreferences.json"),
          '\ufeff{"Windows Only":{"Settings":{"Num_Shortcuts":0}},"timestamp":1,"Blob":"%s",}' % blob)
    locations = ""
    if scenario == "custom":
        documents = os.path.join(root, "Documents")
        write(os.path.join(documents, "Plan.skp"), "the user's own plan")
        write(os.path.join(documents, "Projects", "2023", "villa.skp"), "villa")
        write(os.path.join(documents, "report.docx"), "report")
        locations = ',"File Locations":{"Templates":%s}' % json.dumps(documents)
    write(os.path.join(l, "PrivatePreferences.json"),
          '{"This Computer Only":{"Extensions":{"old":1},"Lang":{"Language":"en"},"Blob":"%s"%s}}'
          % (blob, locations), 0o600)


def make_archive(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("manifest.json", json.dumps(
            {"payload": {"has_plugins": True, "has_env": True, "default_template": "Plan.skp"}}))
        z.writestr("qvl_private_prefs.json", json.dumps(
            {"This Computer Only": {"Extensions": {"new": 1}, "Lang": {"Language": "zh-CN"}}}))
        z.writestr("qvl_shared_prefs.json", json.dumps(
            {"Windows Only": {"Settings": {"Num_Shortcuts": 1}}}))
        z.writestr("Plugins/a.rb", "a")
        z.writestr("Plugins/a/b.rb", "b")
        z.writestr("Templates/Plan.skp", "plan")
        z.writestr("Templates/new/n.skp", "n")
        z.writestr("Styles/s.style", "style")


HISTORY = os.path.join("Local", "SketchUp", "SketchUp " + VERSION, "SketchUp", "qvl_history")


def split(tree):
    """The environment without the history, each history entry's content
    (its description left out) by name, and the names that only a half-done
    step leaves ("." names)."""
    environment, entries, stray = {}, {}, []
    for key, value in tree.items():
        if not (key == HISTORY or key.startswith(HISTORY + os.sep)):
            environment[key] = value
            continue
        name, _, inner = key[len(HISTORY) + 1:].partition(os.sep)
        if not name:
            continue
        if name.startswith("."):
            stray.append(name)
            continue
        entry = entries.setdefault(name, {})
        if inner:
            entry[inner] = value
    return environment, entries, stray


def history_problems(entries, stray):
    problems = [f"left over: {name}" for name in sorted(set(stray))]
    problems += [f"entry {name} has no description" for name, entry in entries.items()
                 if "entry.json" not in entry]
    return problems


def content(entry):
    return {k: v for k, v in entry.items() if k != "entry.json"}


def difference(got, want):
    """The paths whose entries differ, for the report."""
    return sorted(key for key in set(got) | set(want) if got.get(key) != want.get(key))


def snapshot(root):
    """Every folder, file (bytes and mode) and link below root."""
    tree = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            key = os.path.relpath(path, root)
            if stat.S_ISLNK(info.st_mode):
                tree[key] = "-> " + os.readlink(path)
            elif stat.S_ISDIR(info.st_mode):
                tree[key] = "folder"
            else:
                with open(path, "rb") as f:
                    tree[key] = (oct(info.st_mode & 0o7777), f.read())
    return tree


class Sandbox:
    def __init__(self, base, archive, cli, scenario):
        self.root = os.path.join(base, "env")
        self.runtime = os.path.join(base, "runtime")
        self.archive = archive
        self.cli = cli
        self.scenario = scenario

    def reset(self):
        shutil.rmtree(self.root, ignore_errors=True)
        make_environment(self.root, self.scenario)

    def restore(self, strace=(), log="/dev/null"):
        request = {"filePath": self.archive, "suVersion": VERSION, "restorePlugins": True,
                   "restoreShortcuts": True, "restoreEnv": True}
        if self.scenario == "chosen":
            request["chosenItems"] = {"Plugins": ["a"], "Templates": ["Plan.skp"]}
        return self.run([self.cli, "invoke", "execute_restore", json.dumps(request)], strace, log)

    def undo(self, strace=(), log="/dev/null"):
        return self.run([self.cli, "undo", "--version", VERSION], strace, log)

    def delete_newest_entry(self, strace=(), log="/dev/null"):
        code, listed = self.run([self.cli, "history", "--version", VERSION, "--json"])
        entry = json.loads(listed)["versions"][0]["entries"][0]["id"]
        return self.run([self.cli, "history", "--version", VERSION, "--delete", entry], strace, log)

    def recover(self):
        return self.run([self.cli, "invoke", "recover_interrupted_restores"])

    def run(self, command, strace=(), log="/dev/null"):
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        env = dict(os.environ, APPDATA=os.path.join(self.root, "Roaming"),
                   LOCALAPPDATA=os.path.join(self.root, "Local"), XDG_RUNTIME_DIR=self.runtime)
        if strace:
            command = ["strace", "-f", "-qq", "-o", log, *strace, "--", *command]
        done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout.strip()

    def count_calls(self, syscall, undo=False, delete=False):
        log = os.path.join(self.runtime, "calls.log")
        self.reset()
        if undo:
            self.restore()
            self.undo(("-e", "trace=" + syscall), log)
        elif delete:
            self.restore()
            self.delete_newest_entry(("-e", "trace=" + syscall), log)
        else:
            self.restore(("-e", "trace=" + syscall), log)
        with open(log) as f:
            return sum(1 for line in f if line.split(" ", 1)[-1].lstrip().startswith(syscall + "("))


def sweep(base, archive, cli, scenario, syscalls, faults, failures):
    """Runs every fault of `faults` at every call of `syscalls`; answers the runs."""
    box = Sandbox(base, archive, cli, scenario)
    box.reset()
    original = snapshot(box.root)
    code, answer = box.restore()
    if code != 0:
        sys.exit(f"the {scenario} sample restore fails: " + answer)
    expected, expected_entries, _ = split(snapshot(box.root))
    if len(expected_entries) != 1:
        sys.exit(f"the {scenario} sample restore kept {len(expected_entries)} history entries")
    kept_before = content(next(iter(expected_entries.values())))
    if scenario == "chosen":
        # What was not chosen stays as it was.
        for key in ("Roaming/SketchUp/SketchUp 2024/SketchUp/Plugins/old/x.rb",
                    "Roaming/SketchUp/SketchUp 2024/SketchUp/Templates/Old.skp"):
            if expected.get(key) != original.get(key):
                sys.exit(f"the chosen sample restore changed {key}")
    if scenario == "custom":
        # The user's own files in the templates location all stay.
        for key in ("Documents/Projects/2023/villa.skp", "Documents/report.docx"):
            if expected.get(key) != original.get(key):
                sys.exit(f"the custom sample restore changed {key}")

    runs = 0
    for syscall in syscalls:
        calls = box.count_calls(syscall)
        for when in range(1, calls + 1):
            for fault in faults:
                case = f"{scenario}: {syscall} call {when} {fault}"
                box.reset()
                first_code, answer = box.restore(("-e", f"inject={syscall}:{fault}:when={when}"))
                runs += 1
                if fault == "error=EIO" and first_code != 0 and snapshot(box.root) != original:
                    failures.append(f"{case}: failed ({answer}) but changed "
                                    f"{difference(snapshot(box.root), original)}")
                    continue
                code, answer = box.restore()
                environment, entries, stray = split(snapshot(box.root))
                if code != 0 or environment != expected:
                    failures.append(f"{case}: the next restore answered {answer}; differs "
                                    f"in {difference(environment, expected)}")
                problems = history_problems(entries, stray)
                # A failure after the commit may drop the entry, and says so;
                # a kill never loses it.
                if fault == "signal=KILL" and not any(content(e) == kept_before
                                                      for e in entries.values()):
                    problems.append("no entry holds the environment as it was")
                if problems:
                    failures.append(f"{case}: history: {problems}")
    return runs


# What a killed run leaves for the next restore to clear, which a recovery at
# start does not look at: locks, a temporary file, the journal's old bytes
# written before the journal itself.
RUN_DEBRIS = re.compile(r"(qvl_restore\.lock|qvl_folder_[0-9a-f]+\.lock|\.qvl-[0-9a-f]+\.tmp|"
                        r"qvl_restore_journal\.json\.previous\.\d+)$")


def without_run_debris(tree):
    return {k: v for k, v in tree.items() if not RUN_DEBRIS.match(os.path.basename(k))}


def sweep_undo(base, archive, cli, syscalls, failures):
    """Kills an undo of the sample restore at every call of `syscalls`; after
    the recovery the environment is the restored one (the undo rolled back)
    with the entry still there, or the one before it with the restored one
    kept as the newest entry."""
    box = Sandbox(base, archive, cli, "default")
    box.reset()
    before = snapshot(box.root)
    box.restore()
    restored, entries, _ = split(snapshot(box.root))
    restored_entry = content(next(iter(entries.values())))
    code, answer = box.undo()
    undone, undone_entries, _ = split(snapshot(box.root))
    if code != 0 or undone != before or len(undone_entries) != 1:
        sys.exit(f"the sample undo fails: {answer}")
    undo_entry = content(next(iter(undone_entries.values())))
    runs = 0
    for syscall in syscalls:
        calls = box.count_calls(syscall, undo=True)
        for when in range(1, calls + 1):
            case = f"undo: {syscall} call {when} signal=KILL"
            box.reset()
            box.restore()
            box.undo(("-e", f"inject={syscall}:signal=KILL:when={when}"))
            runs += 1
            box.recover()
            environment, entries, stray = split(without_run_debris(snapshot(box.root)))
            problems = history_problems(entries, stray)
            kept = [content(e) for e in entries.values()]
            if environment == restored:
                if restored_entry not in kept:
                    problems.append("the undo rolled back but its entry is gone")
            elif environment == undone:
                if undo_entry not in kept or restored_entry in kept:
                    problems.append("the undo finished but the history does not match")
            else:
                problems.append(f"neither state: {difference(environment, restored)}")
            if problems:
                failures.append(f"{case}: {problems}")
    return runs


def sweep_delete(base, archive, cli, syscalls, failures):
    """Kills the deletion of a history entry at every call of `syscalls`;
    after the recovery the entry is whole or gone, nothing half-deleted stays,
    and the environment itself never changed."""
    box = Sandbox(base, archive, cli, "default")
    box.reset()
    box.restore()
    restored, entries, _ = split(snapshot(box.root))
    kept = content(next(iter(entries.values())))
    runs = 0
    for syscall in syscalls:
        calls = box.count_calls(syscall, delete=True)
        for when in range(1, calls + 1):
            case = f"delete: {syscall} call {when} signal=KILL"
            box.reset()
            box.restore()
            box.delete_newest_entry(("-e", f"inject={syscall}:signal=KILL:when={when}"))
            runs += 1
            box.recover()
            environment, entries, stray = split(without_run_debris(snapshot(box.root)))
            problems = history_problems(entries, stray)
            if environment != restored:
                problems.append(f"the environment changed: {difference(environment, restored)}")
            if any(content(e) != kept for e in entries.values()):
                problems.append("an entry is not whole")
            if problems:
                failures.append(f"{case}: {problems}")
    return runs


def main():
    cli = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as base:
        archive = os.path.join(base, "backup.qvl")
        make_archive(archive)
        runs = sweep(base, archive, cli, "default", SYSCALLS, ("error=EIO", "signal=KILL"), failures)
        runs += sweep(base, archive, cli, "custom", SYSCALLS, ("error=EIO", "signal=KILL"), failures)
        runs += sweep(base, archive, cli, "large", sys.argv[2:] or ["rename", "fsync", "syncfs"],
                      ("signal=KILL",), failures)
        runs += sweep(base, archive, cli, "chosen", sys.argv[2:] or ["rename", "mkdir", "unlink"],
                      ("error=EIO", "signal=KILL"), failures)
        # The undo runs the same session as the restore: its renames (set
        # aside, into the history, out of it) are the steps of its own.
        runs += sweep_undo(base, archive, cli, sys.argv[2:] or ["rename"], failures)
        runs += sweep_delete(base, archive, cli, sys.argv[2:] or ["rename", "unlink", "rmdir", "unlinkat"],
                             failures)
        print(f"{runs} interrupted restores, undos and deletions checked")
    for failure in failures:
        print("FAIL", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
