"""A small W3C WebDriver client for WebKitWebDriver, on the standard library only.

`WindowProgram` starts WebKitWebDriver, which starts the window program with
`--automation` (plus the test's own arguments) and drives its web view. The
program's environment is the driver's: tests set APPDATA, LOCALAPPDATA and the
XDG folders per session.
"""

import json
import os
import socket
import subprocess
import time
import urllib.error
import urllib.request

# The W3C element reference key.
ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf'


class WebDriverError(Exception):
    def __init__(self, status, error, message):
        super().__init__(f'{status} {error}: {message}')
        self.error = error


def _free_port():
    with socket.socket() as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


class WindowProgram:
    """One run of the window program under WebKitWebDriver; use as a context manager."""

    def __init__(self, binary, args=(), env=None, log_path=None):
        self.binary = binary
        self.args = list(args)
        self.env = dict(os.environ if env is None else env)
        self.log_path = log_path
        self.session_id = None
        self._driver = None
        self._log = None

    def __enter__(self):
        port = _free_port()
        self._base = f'http://127.0.0.1:{port}'
        self._log = open(self.log_path, 'ab') if self.log_path else subprocess.DEVNULL
        self._driver = subprocess.Popen(['WebKitWebDriver', f'--port={port}'], env=self.env,
                                        stdout=self._log, stderr=self._log)
        deadline = time.monotonic() + 20
        while True:
            try:
                urllib.request.urlopen(self._base + '/status', timeout=1).close()
                break
            except OSError:
                if time.monotonic() > deadline or self._driver.poll() is not None:
                    self._stop_driver()
                    raise RuntimeError('WebKitWebDriver did not start')
                time.sleep(0.1)
        try:
            session = self._request('POST', '/session', {'capabilities': {'alwaysMatch': {
                'webkitgtk:browserOptions': {'binary': self.binary,
                                             'args': ['--automation'] + self.args}}}})
        except Exception:
            self._stop_driver()
            raise
        self.session_id = session['sessionId']
        return self

    def __exit__(self, *exc):
        try:
            if self.session_id is not None:
                self._request('DELETE', '')
        except (WebDriverError, OSError):
            pass  # the window may have been closed by the test
        finally:
            self._stop_driver()

    def _stop_driver(self):
        if self._driver is not None:
            self._driver.terminate()
            try:
                self._driver.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._driver.kill()
                self._driver.wait()
        if self._log not in (None, subprocess.DEVNULL):
            self._log.close()

    # --- protocol -------------------------------------------------------

    def _request(self, method, path, body=None, timeout=60):
        # Paths are relative to the session once there is one.
        prefix = f'/session/{self.session_id}' if self.session_id else ''
        url = self._base + prefix + path
        data = json.dumps(body if body is not None else {}).encode() if method == 'POST' else None
        request = urllib.request.Request(url, data=data, method=method,
                                         headers={'Content-Type': 'application/json'})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.loads(response.read() or b'{}').get('value')
        except urllib.error.HTTPError as error:
            try:
                value = json.loads(error.read()).get('value', {})
            except ValueError:
                value = {}
            raise WebDriverError(error.code, value.get('error'), value.get('message')) from None

    def execute(self, script, *args):
        """Runs `script` as a function body; returns what it returns."""
        return self._request('POST', '/execute/sync', {'script': script, 'args': list(args)})

    def execute_async(self, script, *args):
        """Runs `script` with a callback as its last argument; returns what it was given."""
        return self._request('POST', '/execute/async', {'script': script, 'args': list(args)})

    def call(self, expression):
        """Awaits a page promise: answers ['ok', value] or ['error', text]."""
        return self.execute_async(
            'const done = arguments[0];'
            f'Promise.resolve().then(() => {expression})'
            '.then((v) => done(["ok", v === undefined ? null : v]), (e) => done(["error", String(e)]));')

    def url(self):
        return self._request('GET', '/url')

    def window_rect(self):
        return self._request('GET', '/window/rect')

    def find(self, css):
        return self._request('POST', '/element', {'using': 'css selector', 'value': css})[ELEMENT_KEY]

    def click(self, css):
        self._request('POST', f'/element/{self.find(css)}/click')

    def text(self, css):
        return self.execute('return document.querySelector(arguments[0]).textContent', css)

    def element_rect(self, css):
        return self._request('GET', f'/element/{self.find(css)}/rect')

    def wait_for(self, script, *args, timeout=10, message='condition'):
        """Polls `script` until it returns a truthy value, which is returned."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.execute(script, *args)
            except WebDriverError as error:
                # A page that is being reloaded has no frame to run in for a
                # moment; that is a "not yet", like a falsy answer.
                if error.error != 'no such frame' or time.monotonic() > deadline:
                    raise
                value = None
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(f'timed out waiting for {message}')
            time.sleep(0.1)
