"""Screenshots of every screen in each look (light, dark, and both with the
glass look), saved under build/screenshots/e2e/ for people to review, taken
from the composited X screen so that the transparent window shows what lies
behind it. One program serves all four looks (a look is a reload away), and
another the quick-restore screen, since starting the window is the slow part.
"""

import unittest

import desktop
from desktop import Sandbox
from test_window import run_program, wait_for_start

LOOKS = [('light', 'solid'), ('dark', 'solid'), ('light', 'glass'), ('dark', 'glass')]



def apply_look(window, theme, style):
    window.execute("localStorage.setItem('qvl-theme', arguments[0]);"
                   "localStorage.setItem('qvl-style', arguments[1]);"
                   "window.beforeReload = true; location.reload()", theme, style)
    window.wait_for("return window.beforeReload === undefined", message='the reload')
    wait_for_start(window)
    window.wait_for("return document.documentElement.dataset.theme === arguments[0]", theme)
    # The silent update check has answered (the about dialog shows its outcome).
    window.wait_for("return !document.getElementById('about-update-btn').textContent"
                    ".includes('正在检测')", timeout=30, message='the update check')


def open_dialog(window, item):
    window.click('#menu-btn')
    window.click(f'#dropdown-menu .dropdown-item:nth-child({item})')


def close_dialog(window, dialog_id):
    window.execute("closeModal(arguments[0])", dialog_id)


class Screens(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sandbox = Sandbox()
        cls.archive = None
        if all(desktop.has_command(c) for c in ('create_backup', 'read_backup_info')):
            cls.archive = cls.sandbox.root / 'MyBackup_SU2024_260114.qvl'
            ok, answer = cls.sandbox.cli('create_backup', {
                'suVersion': '2024', 'backupPlugins': True, 'backupShortcuts': True,
                'backupEnv': True, 'desc': '安装了最新的澈岭集，配置了常用的快捷键',
                'outputPath': str(cls.archive), 'creatorVersion': '0.5.7',
                'useCompression': False, 'pluginsCount': 5, 'shortcutsCount': 12,
                'envCount': 4})
            assert ok, answer

    @classmethod
    def tearDownClass(cls):
        cls.sandbox.close()

    def capture(self, window, name):
        # Panels and dialogs have faded in, and the page has drawn its current state (a
        # frame after the next one).
        window.wait_for('return document.getAnimations().length === 0', message='the fade-in')
        window.execute_async(
            'requestAnimationFrame(() => requestAnimationFrame(() => arguments[0]()))')
        return desktop.capture(name, window.window_rect())

    def test_every_screen_in_every_look(self):
        restore_args = ['--restore', str(self.archive)] if self.archive else []
        with run_program(self.sandbox, *restore_args) as window:
            for theme, style in LOOKS:
                look = f'{theme}-{style}'
                with self.subTest(look):
                    apply_look(window, theme, style)
                    self.capture_screens(window, look, style, theme)

    def capture_screens(self, window, look, style, theme):
        if self.archive:
            window.wait_for("return document.getElementById('info-os').textContent"
                            " !== '读取中...'", message='the archive details')
            self.capture(window, f'{look}-restore')
        window.execute("switchPanel('panel-home')")
        start = self.capture(window, f'{look}-start')
        if style == 'glass':
            desktop.capture(f'{look}-desktop')

        window.click('#home-backup')
        window.click('#su-version-display')
        window.click('#su-version-dropdown > :first-child')
        window.wait_for("return document.getElementById('val-size').textContent"
                        ".includes('MB')", message='the statistics')
        self.capture(window, f'{look}-backup')

        if not self.archive:
            window.execute("switchPanel('panel-restore')")
            self.capture(window, f'{look}-restore')

        open_dialog(window, 1)
        self.capture(window, f'{look}-settings')
        close_dialog(window, 'settings-modal')
        open_dialog(window, 2)
        self.capture(window, f'{look}-about')
        close_dialog(window, 'about-modal')

        # The page's own message box: every part switched off, then the start button.
        window.execute("switchPanel('panel-backup')")
        for part in ('plugins', 'shortcuts', 'env'):
            window.click(f'label:has(#backup-{part})')
        window.click('#start-backup-btn')
        self.capture(window, f'{look}-message')

        # The solid look covers the desktop; the glass look lets it through.
        corner = desktop.pixel(start, 40, 660)
        solid_background = {'light': (0xee, 0xf1, 0xf5), 'dark': (0x11, 0x11, 0x11)}
        if style == 'solid':
            self.assertEqual(corner, solid_background[theme])
        else:
            self.assertNotEqual(corner, solid_background[theme])

    def test_quick_restore_in_every_look(self):
        quick_args = ['--restore', str(self.archive or '/nonexistent/a.qvl'), '2024']
        with run_program(self.sandbox, *quick_args) as window:
            for theme, style in LOOKS:
                look = f'{theme}-{style}'
                with self.subTest(look):
                    apply_look(window, theme, style)
                    window.wait_for("return innerWidth === 720 && document.getElementById("
                                    "'qr-info-os').textContent !== '-'", message='quick restore')
                    self.capture(window, f'{look}-quick-restore')


if __name__ == '__main__':
    unittest.main()
