#!/usr/bin/env python3
"""Runs Linux programs for the Windows tests under Wine: curl, openssl and the
loopback HTTPS server, which Wine has no Windows build of.

usage: unix_helper.py SPOOL

A Windows program asks by writing NAME.request into SPOOL (JSON: {"argv":
[...], "env": {...}, "first_line": bool, "capture": bool}) and waits for
NAME.answer ({"exit_code": N}, with "capture" also {"output": TEXT}, what the
program wrote to standard output and error; or, with "first_line", {"pid": P,
"line": TEXT} once the program has printed its first line and goes on running). {"kill": P} ends such a program.
Arguments and environment values in Windows form ("C:\\...", "Z:\\...") are
turned into Linux paths with winepath first. Runs until killed.
"""
import json
import os
import re
import signal
import subprocess
import sys
import threading
import time

WINDOWS_PATH = re.compile(r"^[A-Za-z]:\\")


def unix_path(text):
    if not WINDOWS_PATH.match(text):
        return text
    return subprocess.run(["winepath", "-u", text], capture_output=True, text=True,
                          check=True).stdout.strip()


def answer(spool, name, reply):
    temporary = os.path.join(spool, name + ".answer.tmp")
    with open(temporary, "w") as out:
        json.dump(reply, out)
    os.rename(temporary, os.path.join(spool, name + ".answer"))


def serve(spool, name, request):
    try:
        if "kill" in request:
            os.kill(request["kill"], signal.SIGTERM)
            return answer(spool, name, {"exit_code": 0})
        argv = [unix_path(argument) for argument in request["argv"]]
        env = dict(os.environ, **{key: unix_path(value)
                                  for key, value in request.get("env", {}).items()})
        if request.get("first_line"):
            child = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, text=True)
            threading.Thread(target=child.wait, daemon=True).start()
            return answer(spool, name, {"pid": child.pid, "line": child.stdout.readline().strip()})
        if request.get("capture"):
            finished = subprocess.run(argv, env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT)
            return answer(spool, name, {"exit_code": finished.returncode,
                                        "output": finished.stdout.decode("utf-8", "replace")})
        finished = subprocess.run(argv, env=env, stdout=subprocess.DEVNULL)
        answer(spool, name, {"exit_code": finished.returncode})
    except Exception as error:  # the Windows side must hear back
        answer(spool, name, {"exit_code": 127, "error": str(error)})


def main():
    spool = sys.argv[1]
    while True:
        for entry in os.listdir(spool):
            if entry.endswith(".request"):
                name = entry[:-len(".request")]
                path = os.path.join(spool, entry)
                with open(path) as request_file:
                    request = json.load(request_file)
                os.remove(path)
                threading.Thread(target=serve, args=(spool, name, request), daemon=True).start()
        time.sleep(0.01)


if __name__ == "__main__":
    main()
