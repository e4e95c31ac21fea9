"""End-to-end tests of the window program: the real `tidewell` under X, driven
through WebKitWebDriver. Run by scripts/run-window-tests, which provides the
display, the compositing manager and a D-Bus session.
"""

import hashlib
import json
import mimetypes
import os
import shutil
import subprocess
import time
import unittest

import desktop
from desktop import Sandbox
from webdriver import WebDriverError, WindowProgram

LOG = desktop.BUILD_DIR / 'screenshots' / 'e2e' / 'webdriver.log'


def run_program(sandbox, *args):
    LOG.parent.mkdir(parents=True, exist_ok=True)
    return WindowProgram(str(desktop.PROGRAM), args, env=sandbox.env(), log_path=LOG)


def wait_for_start(window):
    """Until the page has read its version (start-up handler A has run)."""
    window.wait_for("return document.getElementById('about-version').textContent.includes('0.5.7')",
                    message='the start-up sequence')


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.sandbox = Sandbox()
        self.addCleanup(self.sandbox.close)

    def back_up_2024(self, archive):
        """A whole backup of the sample's SketchUp 2024, made through tidewell-cli."""
        ok, answer = self.sandbox.cli('create_backup', {
            'suVersion': '2024', 'backupPlugins': True, 'backupShortcuts': True,
            'backupEnv': True, 'desc': 'e2e', 'outputPath': str(archive),
            'creatorVersion': '0.5.7', 'useCompression': True, 'pluginsCount': 0,
            'shortcutsCount': 0, 'envCount': 0})
        self.assertTrue(ok, answer)


class StartUp(WindowTest):
    def test_opens_centred_frameless_transparent_window_on_the_start_screen(self):
        with run_program(self.sandbox) as window:
            wait_for_start(window)
            rect = window.window_rect()
            self.assertEqual((rect['width'], rect['height']), (860, 685))
            screen_width, screen_height = desktop.screen_size()
            self.assertAlmostEqual(rect['x'], (screen_width - 860) // 2, delta=1)
            self.assertAlmostEqual(rect['y'], (screen_height - 685) // 2, delta=1)

            info = desktop.window_info()
            self.assertEqual(info['depth'], 32)  # an RGBA visual: transparency reaches the desktop
            properties = desktop.window_properties()
            self.assertIn('WM_NAME(UTF8_STRING) = "Quorvel SketchUp Tidewell"', properties)
            self.assertIn('_NET_WM_ICON(CARDINAL)', properties)
            # No system frame; the window manager may move, minimise and close only.
            self.assertIn('_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x2c, 0x0', properties)
            self.assertIn('program specified minimum size: 860 by 685', properties)
            self.assertIn('program specified maximum size: 860 by 685', properties)
            self.assertIn('_KDE_NET_WM_BLUR_BEHIND_REGION(CARDINAL) =', properties)

            self.assertEqual(window.url(), 'app://localhost/index.html')
            self.assertEqual(window.execute(
                "return document.querySelector('.panel.active').id"), 'panel-home')
            self.assertEqual(window.execute('return document.title'), '澈岭·SketchUp环境同步工具')

    def test_about_dialog_reads_the_program_version(self):
        with run_program(self.sandbox) as window:
            wait_for_start(window)
            window.click('#menu-btn')
            window.click('#dropdown-menu .dropdown-item:nth-child(2)')
            window.wait_for("return !document.getElementById('about-modal').classList"
                            ".contains('hidden')", message='the about dialog')
            self.assertEqual(window.text('#about-version'), '版本 0.5.7')
            self.assertEqual(window.text('#about-website'), 'tidewell.example')

    def test_detects_the_installed_versions_newest_first(self):
        with run_program(self.sandbox) as window:
            wait_for_start(window)
            window.click('#home-backup')
            window.click('#su-version-display')
            entries = window.wait_for(
                "const items = [...document.querySelectorAll('#su-version-dropdown > *')];"
                "return items.length ? items.map((item) => item.textContent.trim()) : null",
                message='the version list')
            self.assertEqual(entries, ['SketchUp 2025', 'SketchUp 2024'])
            window.click('#su-version-dropdown > :first-child')
            plugins = window.wait_for(
                "const text = document.getElementById('val-plugins').textContent;"
                "return text.includes('个第三方插件') ? text : null", message='the statistics')
            ok, stats = self.sandbox.cli('calculate_env_size', {
                'suVersion': '2025', 'backupPlugins': True, 'backupShortcuts': True,
                'backupEnv': True})
            self.assertTrue(ok, stats)
            self.assertEqual(plugins, f"{stats['plugins_count']} 个第三方插件")

    def test_close_button_ends_the_program(self):
        with run_program(self.sandbox) as window:
            wait_for_start(window)
            self.assertIsNotNone(desktop.window_info())
            try:
                window.click('#window-close')
            except WebDriverError:
                pass  # the window may be gone before the click is answered
            self.assertTrue(desktop.wait_for_window_gone(), 'the window is still there')

    def test_the_window_managers_close_asks_the_page_first(self):
        with run_program(self.sandbox) as window:
            wait_for_start(window)
            # Stands in for the page's question during a backup: takes the request, keeps
            # the window.
            window.execute("window.addEventListener('tidewell:close-request', (event) => {"
                           "  event.stopImmediatePropagation(); event.preventDefault();"
                           "  window.closeRequests = (window.closeRequests || 0) + 1;"
                           "}, { capture: true, once: true })")
            desktop.ask_window_to_close()
            self.assertEqual(window.wait_for('return window.closeRequests', message='the request'), 1)
            time.sleep(0.5)
            self.assertIsNotNone(desktop.window_info(), 'a taken request must keep the window')

            # With nothing running the page lets the window close at once.
            desktop.ask_window_to_close()
            self.assertTrue(desktop.wait_for_window_gone(), 'the window is still there')


class Bridge(WindowTest):
    """What the page can and cannot do through window.nativeShell."""

    def test_commands_answer_once_with_the_result_or_the_error_text(self):
        with run_program(self.sandbox, '--restore', '/tmp/a b.qvl', '2024') as window:
            wait_for_start(window)
            shell = 'window.nativeShell'
            self.assertEqual(window.call(f"{shell}.invoke('get_app_version')"), ['ok', '0.5.7'])
            self.assertEqual(window.call(f"{shell}.invoke('get_cli_args')"),
                             ['ok', [str(desktop.PROGRAM), '--automation', '--restore',
                                     '/tmp/a b.qvl', '2024']])
            self.assertEqual(window.call(f"{shell}.invoke('get_version')"),
                             ['error', '未知命令: get_version'])
            self.assertEqual(
                window.call(f"{shell}.invoke('calculate_env_size', {{suVersion: '2024', "
                            "backupPlugins: true, backupShortcuts: true})"),
                ['error', '命令 calculate_env_size 缺少参数 backupEnv'])
            # Many calls at once: each promise settles with its own answer.
            answers = window.call(
                f"Promise.all([...Array(40).keys()].map((i) => i % 2"
                f" ? {shell}.invoke('get_app_version') : {shell}.invoke('nope' + i)"
                ".catch((e) => e)))")
            self.assertEqual(answers[1], ['0.5.7' if i % 2 else f'未知命令: nope{i}'
                                          for i in range(40)])
            # Background commands answer later, from the worker pool, each once.
            answers = window.call(
                f"Promise.all([...Array(40).keys()].map((i) => {shell}.invoke('create_backup',"
                " i % 2 ? {} : {suVersion: 'x' + i}).catch((e) => e)))")
            self.assertEqual(answers[1], [f'命令 create_backup 缺少参数 '
                                          f'{"suVersion" if i % 2 else "backupPlugins"}'
                                          for i in range(40)])
            self.assertEqual(window.execute(
                f'return Object.isFrozen({shell}) && Object.isFrozen({shell}.window)'), True)

    def test_serves_every_embedded_file_unchanged_with_its_type(self):
        ui_dir = desktop.SOURCE_DIR / 'ui'
        files = sorted(p for p in ui_dir.rglob('*')
                       if p.is_file() and p.name != 'app-config.js' and p.suffix != '.md')
        self.assertTrue(files, 'no front end to serve')
        with run_program(self.sandbox) as window:
            wait_for_start(window)
            for path in files:
                relative = path.relative_to(ui_dir).as_posix()
                with self.subTest(relative):
                    status, content_type, digest = window.execute_async(
                        "const done = arguments[1];"
                        "fetch(arguments[0]).then(async (r) => done([r.status,"
                        " r.headers.get('content-type'), [...new Uint8Array("
                        "await crypto.subtle.digest('SHA-256', await r.arrayBuffer()))]"
                        ".map((b) => b.toString(16).padStart(2, '0')).join('')]))"
                        ".catch((e) => done([0, String(e), '']));",
                        f'app://localhost/{relative}')
                    self.assertEqual(status, 200)
                    self.assertEqual(digest, hashlib.sha256(path.read_bytes()).hexdigest())
                    expected_type = {'.js': 'text/javascript'}.get(
                        path.suffix, mimetypes.guess_type(path.name)[0])
                    self.assertTrue((content_type or '').startswith(expected_type),
                                    content_type)
            self.assertEqual(window.execute_async(
                "fetch('app://localhost/missing.js').then((r) => arguments[0](r.status))"), 404)

    def test_page_stays_on_its_own_origin(self):
        with run_program(self.sandbox) as window:
            wait_for_start(window)
            for target in ('https://tidewell.example/', 'file:///etc/passwd',
                           'data:text/html,<p>x</p>'):
                with self.subTest(target):
                    window.execute('location.href = arguments[0]', target)
                    time.sleep(0.5)
                    self.assertEqual(window.url(), 'app://localhost/index.html')
                    self.assertEqual(window.execute('return typeof window.nativeShell'), 'object')
            # Scripts cannot open windows, and nothing went to the browser.
            self.assertIsNone(window.execute("return window.open('https://tidewell.example/')"))
            self.assertEqual(self.sandbox.opened_urls(expected=0, timeout=1), [])

    def test_only_web_mail_and_phone_addresses_reach_the_browser(self):
        with run_program(self.sandbox) as window:
            wait_for_start(window)
            opener = 'window.nativeShell.opener'
            for refused in ('file:///etc/passwd', 'javascript:alert(1)', 'app://localhost/',
                            'smb://server/share'):
                with self.subTest(refused):
                    self.assertEqual(window.call(f'{opener}.openUrl({refused!r})'),
                                     ['error', f'不支持打开此地址: {refused}'])
            self.assertEqual(window.call(f"{opener}.openUrl('mailto:info@tidewell.example')"),
                             ['ok', None])

            # The about dialog's vendor link.
            window.click('#menu-btn')
            window.click('#dropdown-menu .dropdown-item:nth-child(2)')
            window.click('#about-website')
            window.execute("closeModal('about-modal')")
            # Links meant for a new window, and a link out of the app.
            window.execute(
                "for (const [id, href, target] of arguments[0]) {"
                "  const a = Object.assign(document.createElement('a'), {id, href, target,"
                "    textContent: id});"
                "  a.style.cssText = `position: fixed; left: 40px; z-index: 99999;"
                "    top: ${100 + 30 * document.querySelectorAll('a[id$=-link]').length}px`;"
                "  document.body.append(a); }",
                [['blank-link', 'https://tidewell.example/blank', '_blank'],
                 ['plain-link', 'https://tidewell.example/plain', ''],
                 ['file-link', 'file:///etc/passwd', '_blank']])
            window.click('#blank-link')
            window.click('#plain-link')
            window.click('#file-link')
            self.assertEqual(sorted(self.sandbox.opened_urls(expected=4)),
                             ['https://tidewell.example/', 'https://tidewell.example/blank',
                              'https://tidewell.example/plain', 'mailto:info@tidewell.example'])
            self.assertEqual(window.url(), 'app://localhost/index.html')

    def test_window_operations(self):
        with run_program(self.sandbox) as window:
            wait_for_start(window)
            shell_window = 'window.nativeShell.window'
            for bad in ('0, 580', '720.5, 580', "'720', 580", '720'):
                with self.subTest(bad):
                    self.assertEqual(window.call(f'{shell_window}.setSize({bad})'),
                                     ['error', '窗口尺寸无效'])
            self.assertEqual(window.call(f'{shell_window}.startDragging()'),
                             ['error', '没有按下的鼠标左键，无法拖动窗口'])
            for operation in ('show()', 'setFocus()', 'minimize()'):
                self.assertEqual(window.call(f'{shell_window}.{operation}'), ['ok', None])

    def test_file_dialogs_answer_the_chosen_path_or_nothing(self):
        folder = self.sandbox.root / 'backups'
        folder.mkdir()
        with run_program(self.sandbox) as window:
            wait_for_start(window)
            start_dialog = (
                "window.dialogAnswer = null;"
                "window.nativeShell.dialog[arguments[0]](arguments[1]).then("
                "  (v) => { window.dialogAnswer = ['ok', v]; },"
                "  (e) => { window.dialogAnswer = ['error', String(e)]; });")
            answer = 'return window.dialogAnswer'
            qvl = [{'name': 'Quorvel Backup', 'extensions': ['qvl']}]

            window.execute(start_dialog, 'save', {
                'title': '选择原有环境的安全备份位置', 'filters': qvl,
                'defaultPath': str(folder / 'AutoBackup_BeforeRestore_SU2024_260114.qvl')})
            desktop.press_keys_in_window('选择原有环境的安全备份位置', 'Return')
            self.assertEqual(window.wait_for(answer, message='the save dialog'),
                             ['ok', str(folder / 'AutoBackup_BeforeRestore_SU2024_260114.qvl')])
            self.assertEqual(list(folder.iterdir()), [])  # choosing a path writes nothing

            # A name typed without the extension gets it, so the archive shows up again.
            window.execute(start_dialog, 'save', {
                'title': '保存环境备份', 'filters': qvl, 'defaultPath': str(folder / '环境 备份')})
            desktop.press_keys_in_window('保存环境备份', 'Return')
            self.assertEqual(window.wait_for(answer, message='the save dialog'),
                             ['ok', str(folder / '环境 备份.qvl')])

            window.execute(start_dialog, 'open', {'title': '选择环境备份存档', 'filters': qvl})
            desktop.press_keys_in_window('选择环境备份存档', 'Escape')
            self.assertEqual(window.wait_for(answer, message='the open dialog'), ['ok', None])

            self.assertEqual(window.call("window.nativeShell.dialog.open({title: 5})"),
                             ['error', '对话框参数 title 类型错误'])

    def test_title_bar_drags_the_window_and_its_buttons_keep_their_clicks(self):
        with run_program(self.sandbox) as window:
            wait_for_start(window)

            def press_and_drag(css, dx, dy):
                origin = window.window_rect()
                inside = window.element_rect(css)
                desktop.drag_with_mouse(origin['x'] + int(inside['x']) + 5,
                                        origin['y'] + int(inside['y']) + 5, dx, dy)
                moved = window.window_rect()
                return moved['x'] - origin['x'], moved['y'] - origin['y']

            self.assertEqual(press_and_drag('.titlebar-title', 120, 60), (120, 60))
            self.assertEqual(press_and_drag('.custom-titlebar', -40, 30), (-40, 30))
            self.assertEqual(press_and_drag('#menu-btn', 50, 50), (0, 0))
            self.assertEqual(press_and_drag('.home-title', 50, 50), (0, 0))


class QuickRestore(WindowTest):
    def test_external_start_shrinks_the_window_and_restores_into_the_named_version(self):
        for command in ('create_backup', 'read_backup_info', 'execute_restore'):
            if not desktop.has_command(command):
                self.skipTest(f'{command} is not in this build yet')
        archive = self.sandbox.root / 'SketchUp 2024 环境.qvl'
        self.back_up_2024(archive)
        source_plugins = self.sandbox.roaming('2024') / 'Plugins' / 'qv_wall_tools' / 'main.rb'
        target_plugins = self.sandbox.roaming('2025') / 'Plugins' / 'qv_wall_tools' / 'main.rb'
        target_plugins.unlink()

        with run_program(self.sandbox, '--restore', str(archive), '2025') as window:
            window.wait_for("return document.querySelector('.panel.active').id === "
                            "'panel-quick-restore'", message='the quick-restore screen')
            rect = window.wait_for("return innerWidth === 720 && innerHeight === 580",
                                   message='the compact window')
            self.assertTrue(rect)
            self.assertEqual((window.window_rect()['width'], window.window_rect()['height']),
                             (720, 580))
            # Centred again at its new size.
            screen_width, screen_height = desktop.screen_size()
            centred = ((screen_width - 720) // 2, (screen_height - 580) // 2)
            deadline = time.monotonic() + 5
            while (position := (window.window_rect()['x'], window.window_rect()['y'])) != centred \
                    and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertEqual(position, centred)
            self.assertEqual(window.text('#qr-version'), 'SU 2025')
            self.assertEqual(window.text('#qr-file'), str(archive))
            window.execute("window.restoreProgress = [];"
                           "addEventListener('tidewell:progress', (event) => {"
                           "  if (event.detail.command === 'execute_restore')"
                           "    window.restoreProgress.push(event.detail); });")
            window.click('#qr-start-btn')
            label = window.wait_for(
                "const text = document.getElementById('qr-start-btn').textContent;"
                "return text.includes('恢复成功') ? text : null", timeout=60,
                message='the restore to finish')
            self.assertIn('✅ 恢复成功！请启动 SketchUp 查看', label)
            # The shell reported the restore's real progress, up to all of it.
            reports = window.execute("return window.restoreProgress")
            self.assertTrue(reports)
            self.assertGreater(reports[-1]['entriesTotal'], 0)
            self.assertEqual((reports[-1]['entriesDone'], reports[-1]['bytesDone']),
                             (reports[-1]['entriesTotal'], reports[-1]['bytesTotal']))
        self.assertEqual(target_plugins.read_bytes(), source_plugins.read_bytes())


    def test_the_restore_just_made_is_undone_from_its_screen_and_listed_in_the_settings(self):
        archive = self.sandbox.root / 'a.qvl'
        self.back_up_2024(archive)
        roaming = self.sandbox.roaming('2025')
        private = self.sandbox.local('2025') / 'PrivatePreferences.json'

        def environment():
            files = {str(p.relative_to(roaming)): p.read_bytes()
                     for p in roaming.rglob('*') if p.is_file()}
            return files, private.read_bytes()

        before = environment()
        with run_program(self.sandbox, '--restore', str(archive), '2025') as window:
            window.wait_for("return document.getElementById('qr-info-os').textContent !== '-'",
                            message='the archive read')
            window.click('#qr-start-btn')
            window.wait_for("return !document.getElementById('qr-undo-btn').classList"
                            ".contains('hidden')", timeout=60, message='the undo offer')
            self.assertNotEqual(environment(), before)
            window.click('#qr-undo-btn')
            window.wait_for("return document.getElementById('message-title').textContent"
                            " === '撤销恢复'", message='the confirmation')
            window.click('#message-ok')
            text = window.wait_for(
                "const text = document.getElementById('message-text').textContent;"
                "return text.startsWith('✅') ? text : null", timeout=60, message='the undo')
            self.assertRegex(text, r'^✅ 已撤销：SketchUp 2025 回到了 \d{4}-\d\d-\d\d \d\d:\d\d '
                                   r'这一次之前的环境。$')
            self.assertEqual(environment(), before)
            window.click('#message-ok')
            self.assertEqual(window.text('#qr-start-btn'), '开始恢复环境')

            window.execute("openModal('settings-modal')")
            rows = window.wait_for(
                "const rows = [...document.querySelectorAll('#history-list li')];"
                "return rows.length ? rows.map((r) => r.textContent) : null",
                message='the history list')
            self.assertEqual(len(rows), 2, rows)
            self.assertTrue(rows[0].startswith('SketchUp 2025 · 1 条'), rows)
            self.assertIn('撤销之前的环境（由 a.qvl 恢复）', rows[1])


class InterruptedRestore(WindowTest):
    def test_a_restore_killed_half_way_is_undone_at_start_and_the_user_told(self):
        self.assertIsNotNone(shutil.which('strace'), 'strace is installed by scripts/install-deps')
        archive = self.sandbox.root / 'a.qvl'
        self.back_up_2024(archive)
        plugins = self.sandbox.roaming('2025') / 'Plugins'
        before = sorted(str(p.relative_to(plugins)) for p in plugins.rglob('*'))
        # Killed at its fifth rename, the one that sets Templates aside: the
        # old preference bytes and the journal are written (three renames)
        # and Plugins is already set aside.
        subprocess.run(['strace', '-f', '-qq', '-o', '/dev/null',
                        '-e', 'trace=rename,renameat,renameat2', '-e',
                        'inject=rename,renameat,renameat2:signal=KILL:when=5',
                        str(desktop.CLI), 'invoke', 'execute_restore', json.dumps({
                            'filePath': str(archive), 'suVersion': '2025', 'restorePlugins': True,
                            'restoreShortcuts': True, 'restoreEnv': True})],
                       env=self.sandbox.env(), capture_output=True, timeout=60)
        set_aside = plugins.with_name('Plugins_qvlbak_temp')
        self.assertTrue(set_aside.exists())

        with run_program(self.sandbox) as window:
            text = window.wait_for(
                "return document.getElementById('message-modal').classList.contains('hidden')"
                " ? null : document.getElementById('message-text').textContent",
                message='the recovery message')
            self.assertEqual(text, 'SketchUp 2025: 上次被中断的恢复已撤销，环境已回到那次恢复之前的状态。')
        self.assertEqual(sorted(str(p.relative_to(plugins)) for p in plugins.rglob('*')), before)
        self.assertFalse(set_aside.exists())


if __name__ == '__main__':
    unittest.main()
