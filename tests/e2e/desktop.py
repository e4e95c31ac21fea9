"""The desktop a test runs the window program on: a private home with its own
XDG folders and web storage, a sample SketchUp environment, a stand-in browser
that records the addresses it is asked to open, and helpers that look at the
X screen (window properties, screenshots, pixels).
"""

import ctypes
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[2]
BUILD_DIR = Path(os.environ.get('TIDEWELL_BUILD_DIR', SOURCE_DIR / 'build')).resolve()
PROGRAM = BUILD_DIR / 'tidewell'
CLI = BUILD_DIR / 'tidewell-cli'
SCREENSHOTS = BUILD_DIR / 'screenshots' / 'e2e'
WINDOW_TITLE = 'Quorvel SketchUp Tidewell'

_BROWSER_ENTRY = """[Desktop Entry]
Type=Application
Name=Recording browser
Exec={recorder} %u
NoDisplay=true
MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;
"""


class Sandbox:
    """A fresh home for one or more runs of the program; removed by close()."""

    def __init__(self, with_sketchup=True):
        self.root = Path(tempfile.mkdtemp(prefix='tidewell-e2e-'))
        self.data_home = self.root / 'data'
        self.config_home = self.root / 'config'
        self.opened_urls_file = self.root / 'opened-urls.txt'
        recorder = self.root / 'record-url'
        recorder.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.opened_urls_file}"\n')
        recorder.chmod(0o755)
        applications = self.data_home / 'applications'
        applications.mkdir(parents=True)
        (applications / 'recording-browser.desktop').write_text(
            _BROWSER_ENTRY.format(recorder=recorder))
        self.config_home.mkdir()
        (self.root / 'cache').mkdir()
        schemes = ('http', 'https', 'mailto', 'tel')
        (self.config_home / 'mimeapps.list').write_text(
            '[Default Applications]\n' +
            ''.join(f'x-scheme-handler/{s}=recording-browser.desktop\n' for s in schemes))
        self.sketchup = self.root / 'sketchup'
        if with_sketchup:
            subprocess.run([str(SOURCE_DIR / 'scripts' / 'make-sample-env'), str(self.sketchup)],
                           check=True, stdout=subprocess.DEVNULL)
        else:
            self.sketchup.mkdir()

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def env(self):
        env = dict(os.environ)
        env.update({
            'HOME': str(self.root),
            'XDG_DATA_HOME': str(self.data_home),
            'XDG_CONFIG_HOME': str(self.config_home),
            'XDG_CACHE_HOME': str(self.root / 'cache'),
            'APPDATA': str(self.sketchup / 'Roaming'),
            'LOCALAPPDATA': str(self.sketchup / 'Local'),
        })
        return env

    def roaming(self, version):
        return self.sketchup / 'Roaming' / 'SketchUp' / f'SketchUp {version}' / 'SketchUp'

    def local(self, version):
        return self.sketchup / 'Local' / 'SketchUp' / f'SketchUp {version}' / 'SketchUp'

    def opened_urls(self, expected=0, timeout=5):
        """The addresses handed to the browser; waits until there are `expected` of them."""
        deadline = time.monotonic() + timeout
        while True:
            urls = (self.opened_urls_file.read_text().splitlines()
                    if self.opened_urls_file.exists() else [])
            if len(urls) >= expected or time.monotonic() > deadline:
                return urls
            time.sleep(0.1)

    def cli(self, command, args=None):
        """Runs a command through tidewell-cli in this sandbox: (ok, answer)."""
        run = subprocess.run([str(CLI), 'invoke', command, json.dumps(args or {})],
                             env=self.env(), capture_output=True, text=True, timeout=300)
        return run.returncode == 0, json.loads(run.stdout)


def has_command(name):
    """False while the build's command table lacks `name`."""
    run = subprocess.run([str(CLI), 'invoke', name, '{}'], capture_output=True, text=True)
    return not run.stdout.startswith('"未知命令')


def screen_size():
    info = subprocess.run(['xwininfo', '-root'], capture_output=True, text=True, check=True).stdout
    return (int(re.search(r'Width: (\d+)', info)[1]), int(re.search(r'Height: (\d+)', info)[1]))


def window_info():
    """xwininfo of the program's window: geometry and depth."""
    info = subprocess.run(['xwininfo', '-name', WINDOW_TITLE], capture_output=True, text=True)
    if info.returncode != 0:
        return None
    number = lambda key: int(re.search(key + r':\s+(-?\d+)', info.stdout)[1])
    return {'x': number('Absolute upper-left X'), 'y': number('Absolute upper-left Y'),
            'width': number('Width'), 'height': number('Height'), 'depth': number('Depth')}


def window_properties():
    return subprocess.run(['xprop', '-name', WINDOW_TITLE], capture_output=True, text=True,
                          check=True).stdout


def ask_window_to_close():
    """What a window manager sends for Alt+F4 or a task bar's close: the WM_DELETE_WINDOW
    message of the ICCCM, sent straight to the window (Xvfb runs no window manager)."""
    info = subprocess.run(['xwininfo', '-name', WINDOW_TITLE], capture_output=True, text=True,
                          check=True).stdout
    window_id = int(re.search(r'Window id: (0x[0-9a-f]+)', info)[1], 16)

    class ClientMessage(ctypes.Structure):
        _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong),
                    ('send_event', ctypes.c_int), ('display', ctypes.c_void_p),
                    ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                    ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [('xclient', ClientMessage), ('pad', ctypes.c_long * 24)]

    x11 = ctypes.CDLL('libX11.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(Event)]
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window_id
    event.xclient.message_type = x11.XInternAtom(display, b'WM_PROTOCOLS', 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b'WM_DELETE_WINDOW', 0)
    x11.XSendEvent(display, window_id, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def wait_for_window_gone(timeout=10):
    deadline = time.monotonic() + timeout
    while window_info() is not None:
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def press_keys_in_window(title, *keys, timeout=15):
    """Waits for a window with `title` to appear, focuses it and types `keys`."""
    deadline = time.monotonic() + timeout
    while True:
        found = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', f'^{title}$'],
                               capture_output=True, text=True)
        if found.stdout.split():
            window_id = found.stdout.split()[0]
            break
        if time.monotonic() > deadline:
            raise AssertionError(f'no window titled {title}')
        time.sleep(0.2)
    time.sleep(0.5)  # let it finish drawing and reading its folder
    subprocess.run(['xdotool', 'windowfocus', '--sync', window_id], check=True)
    for key in keys:
        subprocess.run(['xdotool', 'key', key], check=True)
        time.sleep(0.2)


def drag_with_mouse(x, y, dx, dy):
    """Real pointer input: presses the primary button at screen (x, y), moves by (dx, dy)
    in steps and releases."""
    xdotool = lambda *args: subprocess.run(['xdotool', *map(str, args)], check=True)
    xdotool('mousemove', x, y)
    time.sleep(0.5)  # past the double-click time of an earlier press
    xdotool('mousedown', 1)
    # The page asks for the drag once it has seen the press; the window follows
    # the pointer from then on, so a slow answer only delays the first steps.
    time.sleep(0.3)
    for step in range(1, 11):
        xdotool('mousemove', x + dx * step // 10, y + dy * step // 10)
        time.sleep(0.05)
    time.sleep(0.2)
    xdotool('mouseup', 1)
    time.sleep(0.3)


def _raw_pixels(image, rect=None):
    crop = ['-crop', f"{rect['width']}x{rect['height']}+{rect['x']}+{rect['y']}", '+repage'] if rect else []
    return subprocess.run(['convert', str(image), *crop, 'rgb:-'], capture_output=True,
                          check=True).stdout


def capture(name, rect=None, timeout=15):
    """Saves the X screen as composited (the window's rectangle, or all of it) once the
    picture has settled: two shots in a row alike, and the window drawn over the desktop."""
    SCREENSHOTS.mkdir(parents=True, exist_ok=True)
    path = SCREENSHOTS / f'{name}.png'
    command = ['import', '-window', 'root']
    if rect is not None:
        command += ['-crop', f"{rect['width']}x{rect['height']}+{rect['x']}+{rect['y']}", '+repage']
    picture = os.environ.get('TIDEWELL_E2E_DESKTOP')
    bare_desktop = _raw_pixels(picture, rect) if picture and rect else None
    previous = None
    deadline = time.monotonic() + timeout
    while True:
        subprocess.run(command + [str(path)], check=True)
        pixels = _raw_pixels(path)
        if pixels == previous and pixels != bare_desktop or time.monotonic() > deadline:
            return path
        previous = pixels
        time.sleep(0.5)


def pixel(path, x, y):
    """The colour at (x, y) of a PNG as (r, g, b) in 0..255."""
    text = subprocess.run(['convert', str(path), '-format', f'%[pixel:p{{{x},{y}}}]', 'info:'],
                          capture_output=True, text=True, check=True).stdout
    values = re.findall(r'[\d.]+%?', text.split('(', 1)[1])[:3]
    return tuple(round(float(v[:-1]) * 2.55) if v.endswith('%') else int(float(v))
                 for v in values)
