"""Drives the installed Windows client under Wine on Xvfb, against the development service on
loopback, and checks what a Windows user would see and what the client leaves behind.

Run by tools/run-windows-e2e.sh, which builds the installer and the stand-ins first. Every check
prints one line; the run fails when any check fails. Screenshots go to --screens."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import xwdpng  # noqa: E402

DEMO_NAME = 'demo'
DEMO_KEY = 'orv-demo-4c1d9a2e'
FIRST_ENDPOINT = ['127.0.0.1', 7451]
SECOND_ENDPOINT = ['127.0.0.1', 7452]
THIRD_ENDPOINT = ['127.0.0.1', 7453]
SCREEN = (1600, 1000)
# The simulated run's planet: digits and letters OCR does not confuse with each other.
PLANET_ID = '4a7e3c9d2e7f4a5c'


class Failed(Exception):
    """A check whose failure leaves nothing sensible to check after it."""


class Run:
    def __init__(self, args):
        self.args = args
        self.root = Path(tempfile.mkdtemp(prefix='orvane-wine-e2e-'))
        self.screens = Path(args.screens).resolve()
        self.screens.mkdir(parents=True, exist_ok=True)
        self.failures = []
        self.cleanups = []
        self.figures = {}
        self.display = None
        self.service = None
        self.home = self.root / 'home'
        self.home.mkdir()
        self.prefix = self.root / 'prefix'
        self.requests = self.root / 'requests.jsonl'
        self.daemon_starts = self.root / 'daemon-starts.jsonl'
        self.program_runs = self.root / 'program-runs.jsonl'
        self.scenario = self.root / 'scenario.json'
        self.user = os.environ.get('USER') or 'root'

    # ----- reporting -----
    def check(self, name, ok, detail=''):
        print(f"{'ok  ' if ok else 'FAIL'} {name}" + (f'  [{detail}]' if detail and not ok else ''),
              flush=True)
        if not ok:
            self.failures.append(name)
        return ok

    def require(self, name, ok, detail=''):
        if not self.check(name, ok, detail):
            raise Failed(name)

    # ----- processes and waiting -----
    def env(self, **extra):
        env = dict(os.environ)
        env.update(WINEPREFIX=str(self.prefix), WINEDEBUG='-all', HOME=str(self.home),
                   DISPLAY=self.display or '', WINEARCH='win64',
                   WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d',
                   ORVANE_SIM_RECORD=self.win_path(self.daemon_starts),
                   ORVANE_SIM_PLOT_MS='90000', ORVANE_SIM_ID=PLANET_ID,
                   ORVANE_E2E_RECORD=self.win_path(self.program_runs),
                   # A program without a console sends Qt's warnings to the debugger otherwise.
                   # Wine drops QT_ variables from the host and passes WINEQT_ ones on as QT_.
                   WINEQT_FORCE_STDERR_LOGGING='1')
        env.pop('XDG_RUNTIME_DIR', None)
        env.update(extra)
        return env

    @staticmethod
    def win_path(path):
        return 'Z:' + str(path).replace('/', '\\')

    def wine(self, *arguments, wait=True, timeout=120):
        command = ['wine', *arguments]
        if not wait:
            return subprocess.Popen(command, env=self.env(), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        return subprocess.run(command, env=self.env(), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=timeout).returncode

    @staticmethod
    def wait_until(condition, seconds=30.0, step=0.2):
        deadline = time.monotonic() + seconds
        while True:
            value = condition()
            if value or time.monotonic() > deadline:
                return value
            time.sleep(step)

    def x(self, *command):
        return subprocess.run(list(command), env=self.env(), capture_output=True, text=True,
                              timeout=30).stdout

    # ----- records -----
    @staticmethod
    def lines(path):
        try:
            raw = Path(path).read_bytes().splitlines()
        except FileNotFoundError:
            return []
        # The simulated daemon writes its record in the ANSI code page: a profile's "José" is
        # not UTF-8 there.
        def text(line):
            try:
                return line.decode()
            except UnicodeDecodeError:
                return line.decode('cp1252')
        return [json.loads(text(line)) for line in raw if line.strip()]

    def api_calls(self, path):
        return [r for r in self.lines(self.requests) if r['path'] == path]

    def mining_starts(self):
        return [s for s in self.lines(self.daemon_starts) if len(s['args']) == 4]

    def plotting_starts(self):
        return [s for s in self.lines(self.daemon_starts) if len(s['args']) == 2]

    def processes(self, image):
        """Linux processes of this prefix that run the Windows program `image`."""
        found = []
        for entry in Path('/proc').iterdir():
            if not entry.name.isdigit():
                continue
            try:
                command = (entry / 'cmdline').read_bytes().split(b'\0')
                environ = (entry / 'environ').read_bytes()
                stat = (entry / 'stat').read_text()
            except OSError:
                continue
            if ') Z ' in stat or f'WINEPREFIX={self.prefix}'.encode() not in environ:
                continue
            # A program path with blanks (a profile such as "José Ünal") may come quoted or cut at
            # its blanks: the path is what runs up to its ".exe".
            text = b' '.join(command).decode(errors='replace').replace('\\', '/').lower()
            end = text.find('.exe')
            program = text[:end + 4].strip('"') if end >= 0 else text
            if program.rsplit('/', 1)[-1] == image.lower():
                found.append(int(entry.name))
        return found

    # ----- the display -----
    def start_display(self, size=SCREEN):
        """An X server of its own, which the steps from now on use; an earlier one stays until
        the end of the run."""
        self.screen_size = size
        for number in range(60, 99):
            if Path(f'/tmp/.X{number}-lock').exists():
                continue
            xvfb = subprocess.Popen(['Xvfb', f':{number}', '-screen', '0', f'{size[0]}x{size[1]}x24',
                                     '-nolisten', 'tcp', '-noreset'], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            self.display = f':{number}'
            if self.wait_until(lambda: subprocess.run(['xdpyinfo'], env=self.env(), capture_output=True)
                               .returncode == 0, 10):
                self.cleanups.append(lambda p=xvfb: (p.terminate(), p.wait()))
                return
            xvfb.kill()
        raise Failed('Xvfb could not start')

    def start_window_manager(self):
        """Windows always has one: it stacks, focuses and frames the top-level windows."""
        if not shutil.which('openbox'):
            raise Failed('openbox is missing: run tools/install-deps.sh windows')
        manager = subprocess.Popen(['openbox', '--sm-disable'], env=self.env(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.cleanups.append(lambda: (manager.terminate(), manager.wait()))
        if not self.wait_until(lambda: '_NET_SUPPORTING_WM_CHECK(WINDOW)' in
                               self.x('xprop', '-root', '_NET_SUPPORTING_WM_CHECK'), 10):
            raise Failed('the window manager did not start')

    def stacking(self):
        """The managed windows from the bottom of the stack to its top."""
        out = self.x('xprop', '-root', '_NET_CLIENT_LIST_STACKING')
        return [int(v.strip().rstrip(','), 16) for v in out.split('#', 1)[-1].split(',') if v.strip().startswith('0x')]

    def foreground(self):
        """The title of the window Windows has in the foreground, the one the keyboard goes to."""
        out = subprocess.run(['wine', str(self.args.foreground)], env=self.env(), capture_output=True,
                             text=True, timeout=60).stdout
        try:
            return json.loads(out.strip().splitlines()[-1])['title']
        except (ValueError, IndexError, KeyError):
            return None

    def private_bytes(self, image):
        """Private bytes of the running program `image`, as Windows counts them, in bytes; 0 when it
        is not running. PrivateUsage, or where it is 0 the commit charge (PagefileUsage), which
        Windows keeps equal to it: Wine 8 fills only the second."""
        out = subprocess.run(['wine', str(self.args.memory_counters), image], env=self.env(), capture_output=True,
                             text=True, timeout=60).stdout
        figures = []
        for line in out.splitlines():
            try:
                counters = json.loads(line)
                figures.append(counters['private'] or counters['pagefile'])
            except (ValueError, KeyError):
                continue
        return max(figures, default=0)

    def start_tray(self):
        if not shutil.which('trayer'):
            raise Failed('trayer is missing: run tools/install-deps.sh windows')
        trayer = subprocess.Popen(['trayer', '--edge', 'top', '--align', 'right', '--widthtype', 'pixel',
                                   '--width', '200', '--height', '32'], env=self.env(),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.cleanups.append(lambda: (trayer.terminate(), trayer.wait()))

    def dump_screen(self, dump):
        """The whole screen into the file `dump`. The X server may refuse a read of the screen
        (BadMatch) at the moment a popup of another depth maps, as Wine's tray menu does: the read
        is tried again, a few times."""
        for attempt in range(5):
            with open(dump, 'wb') as out:
                done = subprocess.run(['xwd', '-root', '-silent'], env=self.env(), stdout=out,
                                      stderr=subprocess.PIPE, text=True)
            if done.returncode == 0:
                return
            time.sleep(0.3)
        raise Failed(f'the screen cannot be read: {done.stderr.strip()[:200]}')

    def screenshot(self, name):
        dump = self.root / f'{name}.xwd'
        self.dump_screen(dump)
        target = self.screens / f'{name}.png'
        xwdpng.write_png(target, *xwdpng.xwd_to_rgb(dump.read_bytes()))
        print(f'     screenshot {target}', flush=True)
        return target

    def grab(self, window):
        """The window's pixels as they are on the screen now: width, height, RGB rows."""
        dump = self.root / 'grab.xwd'
        self.dump_screen(dump)
        left, top, width, height = self.geometry(window)
        return xwdpng.crop_scaled(*xwdpng.xwd_to_rgb(dump.read_bytes()),
                                  (left, top, left + width, top + height), 1)

    def widest_run(self, window, colour, rows_from, rows_to):
        """The most pixels of one colour (within a small tolerance) on one line of the window
        between two heights: how far a progress bar of that colour is filled."""
        width, height, rows = self.grab(window)
        best = 0
        for y in range(max(0, rows_from), min(height, rows_to)):
            row = rows[y]
            count = sum(1 for x in range(0, width * 3, 3)
                        if all(abs(row[x + i] - colour[i]) <= 12 for i in range(3)))
            best = max(best, count)
        return best

    def buttons(self, window, colour, seconds=10.0):
        """The buttons of one colour on the window's lowest row of them, from left to right, each
        as (label, x, y) with its centre in window coordinates. A button is found by its colour and
        read on its own: OCR misses white words on a colour among other words."""
        def look():
            width, height, rows = self.grab(window)
            counts = [sum(1 for x in range(0, width * 3, 3)
                          if all(abs(rows[y][x + i] - colour[i]) <= 12 for i in range(3))) for y in range(height)]
            most = max(counts, default=0)
            if most == 0:
                return None
            # The lowest row that carries the most of it runs through the buttons below their
            # labels; the rows that carry any of it around that one are the buttons' height.
            y = max(y for y in range(height) if counts[y] == most)
            top = bottom = y
            while top > 0 and counts[top - 1]:
                top -= 1
            while bottom + 1 < height and counts[bottom + 1]:
                bottom += 1
            runs, start, previous = [], None, None
            for x in range(width):
                if all(abs(rows[y][x * 3 + i] - colour[i]) <= 12 for i in range(3)):
                    if start is not None and x - previous > 3:
                        runs.append((start, previous))
                        start = None
                    start = x if start is None else start
                    previous = x
            if start is not None:
                runs.append((start, previous))
            found = []
            for left, right in runs:
                if right - left < 20:
                    continue
                box = (left, top, right + 1, bottom + 1)
                label = ' '.join(w for w, _, _ in self.words(window, box, invert=False, scale=3))
                found.append((label, (left + right) // 2, (top + bottom) // 2))
            return found or None
        return self.wait_until(look, seconds, 0.5) or []

    def click_button(self, window, colour, label, seconds=10.0):
        """Clicks the button of that colour and label; the labels found when it is not there."""
        found = self.buttons(window, colour, seconds)
        for text, x, y in found:
            if text == label:
                self.click(window, x, y)
                return None
        return [text for text, _, _ in found]

    def words(self, window, box=None, invert=True, scale=2):
        """The words OCR reads in the window (or the box inside it, in window coordinates), each
        with the centre of its box in window coordinates. Inverted, the dark theme's light text
        reads best; white text on coloured buttons may need the plain image."""
        width, height, rows = self.grab(window)
        box = box or (0, 0, width, height)
        part = xwdpng.crop_scaled(width, height, rows, box, scale, invert=invert)
        png = self.root / 'ocr.png'
        xwdpng.write_png(png, *part)
        result = subprocess.run(['tesseract', str(png), '-', '--psm', '11', 'tsv'],
                                capture_output=True, text=True)
        found = []
        for line in result.stdout.splitlines()[1:]:
            cells = line.split('\t')
            if len(cells) < 12 or not cells[11].strip():
                continue
            x, y, w, h = (int(v) for v in cells[6:10])
            found.append((cells[11].strip(), box[0] + (x + w / 2) / scale, box[1] + (y + h / 2) / scale))
        return found

    def text(self, window, box=None):
        return ' '.join(word for word, _, _ in self.words(window, box))

    def find_word(self, window, wanted, seconds=10.0, box=None):
        """Where a word shows in the window, once it shows."""
        def look():
            for invert in (True, False):
                for word, x, y in self.words(window, box, invert):
                    if word.strip('.:,') == wanted:
                        return (x, y)
            return None
        return self.wait_until(look, seconds, 0.5)

    def click_word(self, window, wanted, seconds=10.0, box=None):
        where = self.find_word(window, wanted, seconds, box)
        if where:
            self.click(window, int(where[0]), int(where[1]))
        return where is not None

    def nudge(self, window, left=20, top=60):
        """Wine on X leaves a dialog window black (a bare QDialog of the same SDK does the same)
        until it is exposed again: moving it clear of the client's window,
        to the free corner of the screen, paints it."""
        self.x('xdotool', 'windowmove', str(window), str(left), str(top))
        time.sleep(1)

    def visible_windows(self, name):
        out = self.x('xdotool', 'search', '--onlyvisible', '--name', name)
        return [int(w) for w in out.split()]

    def frame_extents(self, window):
        """The window manager's border around a window: left, right, top, bottom; None until it
        has framed the window."""
        out = self.x('xprop', '-id', str(window), '_NET_FRAME_EXTENTS')
        if '=' not in out:
            return None
        try:
            values = [int(v) for v in out.split('=', 1)[1].split(',')]
        except ValueError:
            return None
        return tuple(values) if len(values) == 4 else None

    def geometry(self, window):
        info = self.x('xwininfo', '-id', str(window))
        values = {}
        for line in info.splitlines():
            line = line.strip()
            for key in ('Absolute upper-left X', 'Absolute upper-left Y', 'Width', 'Height'):
                if line.startswith(key + ':'):
                    values[key] = int(line.split(':')[1])
        return (values.get('Absolute upper-left X'), values.get('Absolute upper-left Y'),
                values.get('Width'), values.get('Height'))

    def click(self, window, x, y, button=1):
        left, top, _, _ = self.geometry(window)
        self.x('xdotool', 'mousemove', str(left + x), str(top + y))
        time.sleep(0.2)
        self.x('xdotool', 'click', str(button))
        time.sleep(0.3)

    def type_text(self, text):
        self.x('xdotool', 'type', '--delay', '40', text)

    def key(self, *keys):
        self.x('xdotool', 'key', '--delay', '60', *keys)

    # ----- the service -----
    def write_scenario(self, update=None, endpoints=None):
        """The service's answers; `update`: the installer file of an offered 1.0.6, or none. The
        account's first poll gets the first endpoint, every later one the last."""
        scenario = {
            'accounts': {DEMO_NAME: DEMO_KEY},
            'endpoints': endpoints or [FIRST_ENDPOINT, SECOND_ENDPOINT],
            'data': {'count': 3, 'eventcount': 1, 'crystal': 1534.5, 'invitee': 2, 'moreonline': 20,
                     'morepeople': 5, 'morespace': 10, 'addspace': 0},
            'news': None,
            'update': None,
        }
        if update:
            scenario['update'] = {'newversion': '1.0.6', 'changelog': 'Faster planets.',
                                  'file': str(Path(update).resolve())}
        temporary = self.scenario.with_suffix('.tmp')
        temporary.write_text(json.dumps(scenario))
        temporary.replace(self.scenario)

    def start_service(self):
        self.write_scenario()
        service = subprocess.Popen(
            [sys.executable, str(self.args.devservice), '--port', str(self.args.port), '--scenario',
             str(self.scenario), '--record', str(self.requests), '--quiet',
             '--cert', str(self.args.cert), '--key', str(self.args.key)],
            stdout=subprocess.PIPE, stderr=open(self.root / 'service.log', 'wb'), text=True)
        first = service.stdout.readline()
        self.cleanups.append(lambda: (service.terminate(), service.wait()))
        self.require('development service listens on the built-in port', f':{self.args.port}' in first,
                     first or (self.root / 'service.log').read_text(errors='replace')[-300:])

    # ----- Wine -----
    def make_prefix(self):
        started = time.monotonic()
        self.wine('wineboot', '-i', timeout=300)
        self.cleanups.append(lambda: subprocess.run(['wineserver', '-k'], env=self.env()))
        system32 = self.prefix / 'drive_c/windows/system32'
        self.require('Wine prefix made', system32.is_dir())
        # A new prefix says Windows 7; the client and its installer need Windows 10 1809 or later.
        self.wine('winecfg', '-v', 'win10', timeout=120)
        # Wine has no powercfg.exe: a stand-in records how the client calls it.
        shutil.copy(self.args.recorder, system32 / 'powercfg.exe')
        trusted = self.wine(str(self.args.trust_root), self.win_path(self.args.cert_der.resolve()))
        self.require("the prefix's user trusts the service's certificate", trusted == 0, f'exit {trusted}')
        print(f'     Wine prefix in {time.monotonic() - started:.0f} s', flush=True)

    def profile(self):
        return self.prefix / 'drive_c/users' / self.user

    def install_folder(self):
        return self.profile() / 'AppData/Local/Programs/Orvane'

    # ----- steps -----
    def install(self):
        code = self.wine(str(self.args.installer), '/S', timeout=300)
        folder = self.install_folder()
        self.require('Orvane_Setup.exe /S installs and exits 0', code == 0 and (folder / 'orvane.exe').exists(),
                     f'exit {code}')
        expected = ['orvane.exe', 'data/app.so', 'data/tessel_assets/images/bg.webp',
                    'data/tessel_assets/images/logo.png', 'data/tessel_assets/images/minimal.webp',
                    'data/tessel_assets/images/tray_icon.ico', 'data/tessel_assets/assets/invitecode.txt',
                    'data/tessel_assets/assets/orvane_daemon/orvane_daemon.exe', 'Qt6Core.dll',
                    'platforms/qwindows.dll', 'tls/qschannelbackend.dll', 'imageformats/qwebp.dll',
                    'Uninstall.exe']
        if self.args.with_vdf:
            daemon = 'data/tessel_assets/assets/orvane_daemon/'
            expected += [daemon + 'orvavdf.cp312-win_amd64.pyd', daemon + 'libgmp-10.dll']
        missing = [f for f in expected if not (folder / f).exists()]
        self.check('the installed layout has the program, data\\app.so, the assets and the daemon',
                   not missing, f'missing {missing}')
        shortcut = self.profile() / 'AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Orvane.lnk'
        self.check('a Start-menu entry', shortcut.exists())
        size = sum(f.stat().st_size for f in folder.rglob('*') if f.is_file())
        self.figures['installer'] = Path(self.args.installer).stat().st_size
        self.figures['installed folder'] = size

    def start_client(self, *arguments):
        """The client, its error output (Qt's warnings) kept in the records folder."""
        program = self.install_folder() / 'orvane.exe'
        self.client_starts = getattr(self, 'client_starts', 0) + 1
        log = open(self.root / f'client-{self.client_starts}.log', 'wb')
        self.cleanups.append(log.close)
        return subprocess.Popen(['wine', str(program), *arguments], env=self.env(),
                                stdout=subprocess.DEVNULL, stderr=log)

    def client_window(self, seconds=60):
        windows = self.wait_until(lambda: self.visible_windows('^Orvane$'), seconds)
        return windows[0] if windows else None

    def run_client(self, *arguments, timeout=60):
        process = self.start_client(*arguments)
        try:
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            return None

    def stop_clients(self):
        """No client, daemon, installer or stand-in of this prefix left running: asked to end
        first, then ended by force."""
        if self.processes('orvane.exe'):
            try:
                self.run_client('--exit', timeout=45)
            except Exception as error:  # a step's mess never stops the next step
                print(f'     stopping the client: {error}', flush=True)
        for image in ('orvane.exe', 'orvane_daemon.exe', 'Orvane_Setup.exe', 'bare_window.exe', 'Uninstall.exe',
                      'Au_.exe'):
            for pid in self.processes(image):
                try:
                    os.kill(pid, 9)
                except OSError:
                    pass
        self.wait_until(lambda: not self.processes('orvane.exe') and not self.processes('orvane_daemon.exe'), 15)

    def registry_value(self, key, name):
        """A value as the running Wine server has it (the .reg files are written later)."""
        out = subprocess.run(['wine', 'reg', 'query', key, '/v', name], env=self.env(), capture_output=True,
                             text=True, timeout=60).stdout
        for line in out.splitlines():
            cells = line.split(None, 2)
            if len(cells) == 3 and cells[0] == name:
                return cells[2].strip()
        return None

    def end_client(self, client):
        code = self.run_client('--exit')
        try:
            ended = client.wait(timeout=30)
        except subprocess.TimeoutExpired:
            ended = None
        return code, ended

    def cleanup(self):
        for action in reversed(self.cleanups):
            try:
                action()
            except Exception as error:  # a cleanup never hides the result
                print(f'     cleanup: {error}', flush=True)
        if not self.args.keep:
            shutil.rmtree(self.root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--installer', type=Path, required=True)
    parser.add_argument('--recorder', type=Path, required=True)
    parser.add_argument('--installer-standin', type=Path, required=True)
    parser.add_argument('--update-installer', type=Path, required=True,
                        help='the 1.0.6 installer the in-app update downloads and runs')
    parser.add_argument('--update-layout', type=Path, required=True,
                        help='the folder the 1.0.6 installer was packed from')
    parser.add_argument('--ca-cert', type=Path, required=True,
                        help='the CA of the throw-away signing certificate')
    parser.add_argument('--bare-window', type=Path, required=True)
    parser.add_argument('--tls-download-check', type=Path, required=True)
    parser.add_argument('--devservice', type=Path, required=True)
    parser.add_argument('--port', type=int, required=True)
    parser.add_argument('--cert', type=Path, required=True)
    parser.add_argument('--key', type=Path, required=True)
    parser.add_argument('--cert-der', type=Path, required=True)
    parser.add_argument('--trust-root', type=Path, required=True)
    parser.add_argument('--foreground', type=Path, required=True)
    parser.add_argument('--memory-counters', type=Path, required=True,
                        help="a program that prints a process's private bytes")
    parser.add_argument('--shell-metrics', type=Path, required=True,
                        help="a program that prints the shell's small-icon size and the DPI")
    parser.add_argument('--pipe-squatter', type=Path, required=True,
                        help="a program that takes the client's pipe name first")
    parser.add_argument('--with-vdf', action='store_true', help="the daemon's VDF module is shipped")
    parser.add_argument('--screens', default='screens-windows')
    parser.add_argument('--keep', action='store_true', help='keep the temporary folder')
    args = parser.parse_args()
    # The steps import this file as the module "driver": use its classes, not __main__'s.
    from driver import Failed, Run  # noqa: F811
    run = Run(args)
    try:
        import steps
        steps.all_steps(run)
    except Failed as failure:
        print(f'stopped: {failure}', flush=True)
    except Exception as error:  # a broken step fails the run, and still cleans up
        print(f'stopped: {type(error).__name__}: {error}', flush=True)
        run.failures.append(str(error))
    finally:
        run.cleanup()
    for name, value in run.figures.items():
        print(f'     {name}: {value}', flush=True)
    if run.failures:
        print(f'{len(run.failures)} check(s) failed', flush=True)
        return 1
    print('all checks passed', flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
