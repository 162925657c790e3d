"""The Windows client's end-to-end checks, in the order a user meets them."""
import base64
import hashlib
import json
import os
import shutil
import signal
import subprocess
import threading
import time
from pathlib import Path

from driver import DEMO_KEY, DEMO_NAME, FIRST_ENDPOINT, PLANET_ID, SECOND_ENDPOINT, THIRD_ENDPOINT, Failed

# Laptop screens: 150 % on 1366 x 768, 200 % on 1920 x 1080 (LogPixels, and the screen's size).
SCALED_SCREENS = [(144, (1366, 768)), (192, (1920, 1080))]
# The theme's accent, on buttons and running bars, and the green of a run that ended ok.
BLUE, GREEN = (0x21, 0x96, 0xF3), (0x4C, 0xAF, 0x50)


def all_steps(run):
    run.start_display()
    run.start_window_manager()
    run.start_tray()
    run.start_service()
    run.make_prefix()
    volume = make_volume(run)
    only = os.environ.get('ORVANE_E2E_ONLY')
    if only == 'users-pcs':  # a quicker loop over those steps alone
        run.write_scenario(endpoints=[SECOND_ENDPOINT])  # as after the whole run's earlier polls
        users_pcs(run, volume)
        return
    run.install()
    if only:  # a quicker loop: the steps named, comma-separated, in the first prefix
        for name in only.split(','):
            action = globals()[name.strip()]
            if action is scaled_screens:
                action(run)
            else:
                step(run, action, *([volume] if 'volume' in action.__code__.co_varnames[:action.__code__.co_argcount]
                                    else []))
        return
    step(run, signatures)
    step(run, first_use, volume)
    step(run, endpoint_change_and_update)
    step(run, whole_downloads)
    step(run, second_start)
    step(run, tray_exit)
    step(run, taken_pipe_name)
    step(run, automatic_sign_in_and_exit)
    step(run, exit_returns_once_the_client_has_ended)
    step(run, killed_client_leaves_no_daemon)
    step(run, silent_install_over_a_running_client)
    step(run, working_set)
    step(run, uninstall_ends_a_running_client)
    users_pcs(run, volume)


def step(run, action, *arguments):
    """One step: a failure that stops it is one failure, and the next step starts with no client
    running, whatever this one left behind."""
    print(f'---- {action.__name__}', flush=True)
    try:
        action(run, *arguments)
    except Failed as failure:
        print(f'     step stopped: {failure}', flush=True)
    except Exception as error:  # a broken step is a failure of its own, not of the run
        run.check(f'{action.__name__} runs to its end', False, f'{type(error).__name__}: {error}')
    finally:
        run.stop_clients()


def pe_files(folder):
    return sorted(p for p in folder.rglob('*') if p.is_file() and p.read_bytes()[:2] == b'MZ')


def signatures(run):
    """Every program file shipped, the uninstaller and both installers carry a SHA-256
    Authenticode signature that chains to the signing CA."""
    files = pe_files(run.install_folder()) + [Path(run.args.installer), Path(run.args.update_installer)]
    bad = []
    for path in files:
        verified = subprocess.run(['osslsigncode', 'verify', '-CAfile', str(run.args.ca_cert), '-in', str(path)],
                                  capture_output=True, text=True)
        if verified.returncode != 0 or 'Signature verification: ok' not in verified.stdout \
                or 'SHA256' not in verified.stdout.upper().replace('-', ''):
            bad.append(f'{path.name}: {(verified.stdout + verified.stderr).strip().splitlines()[-1:]}')
    names = {p.name for p in files}
    run.check(f'{len(files)} program files, the uninstaller and the installers are signed (SHA-256)',
              not bad and {'orvane.exe', 'app.so', 'Qt6Core.dll', 'qwindows.dll', 'orvane_daemon.exe',
                           'Uninstall.exe', 'Orvane_Setup.exe'} <= names, f'{bad[:4]} of {sorted(names)[:8]}')


def client_and_window(run, seconds=90):
    """A running client's window: the one running, or a new client's."""
    if not run.processes('orvane.exe'):
        run.start_client()
    window = run.client_window(seconds)
    if window is None:
        raise Failed('the client shows its window')
    return window


def make_volume(run):
    """A roomy drive D: for planets: a sparse 600 GiB ext4 file system, loop-mounted."""
    image = run.root / 'volume.img'
    mount = run.root / 'volume'
    mount.mkdir()
    subprocess.run(['truncate', '-s', '600G', str(image)], check=True)
    subprocess.run(['mkfs.ext4', '-q', '-m', '0', '-E', 'lazy_itable_init=1,lazy_journal_init=1', str(image)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mounted = subprocess.run(['mount', '-o', 'loop', str(image), str(mount)],
                             capture_output=True, text=True)
    run.require('a 600 GiB volume for planets (loop mount; needs root)', mounted.returncode == 0,
                mounted.stderr.strip())
    run.cleanups.append(lambda: subprocess.run(['umount', '-l', str(mount)]))
    # Wine cannot ask its mount manager about a loop device it does not know, so the drive is a
    # folder on the volume: the same free space, without volume queries that fail.
    drive = mount / 'drive'
    drive.mkdir()
    os.symlink(drive, run.prefix / 'dosdevices/d:')
    # Wine's mount manager lists only the drives it found when it started.
    subprocess.run(['wineserver', '-k'], env=run.env())
    subprocess.run(['wineserver', '-w'], env=run.env())
    return drive


def first_use(run, volume):
    client, window = first_start(run)
    manual_sign_in(run, window)
    explore_run(run, window, volume)


def first_start(run):
    started = time.monotonic()
    client = run.start_client()
    window = run.client_window(90)
    if window is None:
        code = client.poll()
        raise Failed(f'the client shows its window (exit code {code})')
    run.figures['start to window under Wine'] = f'{time.monotonic() - started:.1f} s'
    left, top, width, height = run.geometry(window)
    run.check('a 1024 x 720 window titled "Orvane"', (width, height) == (1024, 720), f'{width} x {height}')
    # Qt centres the whole frame; with no window manager here, nothing draws the caption that
    # Windows adds above the client area, which is what X shows.
    run.check('the window is centred on the screen',
              left == (1600 - 1024) // 2 and 0 <= top - (1000 - 720) // 2 <= 40, f'at {left}, {top}')
    icon = run.x('xprop', '-id', str(window), '_NET_WM_ICON')
    run.check('the window carries an icon', '_NET_WM_ICON(CARDINAL)' in icon, icon[:80])
    run.find_word(window, 'Sign', 20)
    run.screenshot('sign-in')
    return client, window


def manual_sign_in(run, window, endpoint=FIRST_ENDPOINT):
    """`endpoint`: what the service names at this sign-in's first poll; it names the first of its
    endpoints to an account's first poll, the later ones to its later polls."""
    # The record of daemon starts is one for the whole check: only the starts after this sign-in
    # are its own (a second prefix signs in again).
    earlier = len(run.mining_starts())
    text = run.text(window)
    run.check('the sign-in page reads back', 'Sign' in text and 'API' in text, text[:200])
    # Each field lies just below its caption.
    for caption, value in (('Name', DEMO_NAME), ('Key', DEMO_KEY)):
        where = run.find_word(window, caption, 5)
        run.require(f'the "{caption}" field is found', where is not None)
        run.click(window, int(where[0]) + 150, int(where[1]) + 31)
        run.type_text(value)
    run.key('Return')
    signed = run.wait_until(lambda: run.api_calls('/api/signin'), 30)
    run.require('a manual sign-in typed into the window reaches the service', bool(signed))
    body = json.loads(signed[-1]['bodyText'])
    run.check('the sign-in carries the typed name and key',
              body == {'username': DEMO_NAME, 'apikey': DEMO_KEY}, signed[-1]['bodyText'])
    polled = run.wait_until(lambda: run.api_calls('/api/update'), 60)
    run.require('the home screen polls the service', bool(polled))
    run.check('the poll is well formed', not polled[0]['problems'], str(polled[0]['problems']))

    starts = run.wait_until(lambda: run.mining_starts()[earlier:], 30)
    run.require('the mining daemon starts', bool(starts))
    daemon_folder = run.install_folder() / 'data/tessel_assets/assets/orvane_daemon'
    expected = [endpoint[0], str(endpoint[1]),
                base64.b64encode(DEMO_NAME.encode()).decode(), DEMO_KEY]
    run.check('the daemon gets address, port, Base64 name and key', starts[0]['args'] == expected,
              str(starts[0]['args']))
    cwd = starts[0]['cwd'].replace('\\', '/').lower()
    run.check('the daemon runs in its own folder', cwd.endswith('/data/tessel_assets/assets/orvane_daemon'),
              starts[0]['cwd'])
    run.check('one mining daemon runs', len(run.processes('orvane_daemon.exe')) == 1,
              str(run.processes('orvane_daemon.exe')))

    preferences = run.profile() / 'AppData/Roaming/Orvane/preferences.json'
    stored = run.wait_until(lambda: preferences.exists() and preferences.read_text(), 10) or ''
    try:
        apikey = json.loads(stored).get('apikey')
    except ValueError:
        apikey = None
    run.check('the roaming Orvane folder keeps the key sealed as {"dpapi": ...}',
              isinstance(apikey, dict) and set(apikey) == {'dpapi'}, stored[:200])
    run.check('the key never shows in the clear in the preference file', DEMO_KEY not in stored)
    run.find_word(window, 'Dashboard', 20)
    time.sleep(1)
    dashboard = run.text(window)
    if 'Planets?' in dashboard:
        # The first start's question is up over the cards: they are read once it is answered.
        run.counters_unread = True
        return
    check_counters(run, dashboard)


def read_unread_counters(run, window):
    if not getattr(run, 'counters_unread', False):
        return
    run.counters_unread = False
    run.check('the side menu opens the Dashboard', run.click_word(window, 'Dashboard'))
    time.sleep(1)
    check_counters(run, run.text(window))


def check_counters(run, dashboard):
    run.check('the dashboard shows the account counters', '1534.5' in dashboard or '1,534.5' in dashboard,
              dashboard[:300])
    run.screenshot('dashboard')


def explore_run(run, window, volume):
    # A first run with a roomy drive asks whether to start exploring; OK starts the run.
    question = run.find_word(window, 'Planets?', 20)
    run.screenshot('first-run-question')
    run.check('the first-run question comes up', question is not None)
    if question:
        run.key('Return')  # OK, the default button
    read_unread_counters(run, window)
    run.require('the side menu opens Explore', run.click_word(window, 'Explore'))
    run.find_word(window, 'Start', 10)
    run.screenshot('explore')
    if not question:
        run.require('Start New Task is there', run.click_word(window, 'Start'))
    plotted = run.wait_until(run.plotting_starts, 60)
    if not plotted:
        run.screenshot('explore-no-run')
    run.require('a plotting run starts', bool(plotted))
    temporary, destination = plotted[0]['args']
    cwd = plotted[0]['cwd'].replace('\\', '/').lower()
    run.check("the run works in the daemon's folder", cwd.endswith('/data/tessel_assets/assets/orvane_daemon'),
              plotted[0]['cwd'])
    run.check('the run works on the roomy drive D:',
              temporary.upper().startswith('D:\\') and destination.upper().startswith('D:\\'),
              str(plotted[0]['args']))
    # The run's "ID: " line names the task row; "Progress update: " lines fill its bar.
    seen = []

    def run_name():
        # OCR may misread a character or two of a hexadecimal name.
        words = run.words(window, box=(220, 300, 1010, 480), scale=3)  # the tasks card: quick to read
        seen[:] = [w for w, _, _ in words]
        # OCR may also cut it in two: the words of one line are read as one run of characters.
        lines = {}
        for word, x, y in sorted(words, key=lambda w: w[1]):
            key = next((k for k in lines if abs(k - y) <= 4), y)
            lines.setdefault(key, []).append(word)
        for y, line in lines.items():
            joined = ''.join(line).lower()
            for start in range(max(1, len(joined) - 15)):
                if sum(a == b for a, b in zip(joined[start:start + 16], PLANET_ID)) >= 9:
                    return PLANET_ID, y
        return None
    named = run.wait_until(run_name, 20, 0.5)
    run.screenshot('explore-running')
    run.require('the task row shows the name from the run\'s "ID: " line', bool(named), ' '.join(seen))
    name, row_y = named
    first = run.widest_run(window, BLUE, int(row_y) + 4, int(row_y) + 40)
    later = run.wait_until(lambda: (lambda v: v if v > first else None)(
        run.widest_run(window, BLUE, int(row_y) + 4, int(row_y) + 40)), 15, 0.5)
    run.check('its progress bar fills as progress lines arrive', first > 0 and bool(later),
              f'{first} then {later} pixels')
    planet = run.wait_until(lambda: list(volume.rglob('*.planet')), 150)
    run.require('the run writes its planet', bool(planet))
    run.check('the planet is the one the row names', planet[0].stem == name, f'{planet[0].name} vs {name}')
    # A run that ends ok offers the next one; Cancel (Escape) leaves the row in view.
    again = run.find_word(window, 'Another', 20)
    run.screenshot('explore-again-question')
    run.check('a run that ends ok offers the next one', again is not None)
    run.key('Escape')
    full = run.wait_until(lambda: (lambda v: v if v > 500 else None)(
        run.widest_run(window, GREEN, int(row_y) + 4, int(row_y) + 40)), 15, 0.5)
    run.screenshot('explore-ended')
    run.check('the row ends "ok": its bar full and green', bool(full), f'{full} green pixels')


def endpoint_change_and_update(run):
    """The service names a new endpoint and offers 1.0.6; "Update Now" runs the real 1.0.6
    installer, which ends the running client, replaces every file and starts the new client."""
    before = len(run.mining_starts())
    window = client_and_window(run)
    run.require('the client signs in by itself',
                bool(run.wait_until(lambda: len(run.mining_starts()) > before, 60)))
    first_daemon = run.wait_until(lambda: run.processes('orvane_daemon.exe'), 30)
    # The next poll names another endpoint and offers 1.0.6.
    run.write_scenario(update=run.args.update_installer, endpoints=[THIRD_ENDPOINT])
    run.require('the side menu opens Settings', run.click_word(window, 'Settings'))
    run.screenshot('settings')
    if not run.click_word(window, 'Check', 5):
        # OCR may miss white on blue: the button ends the row of the version line.
        version = run.find_word(window, 'Version', 5)
        run.require('Check Update is there', version is not None)
        run.click(window, 924, int(version[1]))
    second = run.wait_until(lambda: [s for s in run.mining_starts()[before:] if s['args'][1] == str(THIRD_ENDPOINT[1])], 30)
    run.check('a new endpoint from the service restarts the daemon with it', bool(second))
    time.sleep(2)
    now = run.processes('orvane_daemon.exe')
    run.check('exactly one daemon runs after the endpoint change, not the old one',
              len(now) == 1 and now != first_daemon, f'before {first_daemon}, now {now}')

    downloads = run.profile() / 'Downloads/Orvane_Setup.exe'
    served = Path(run.args.update_installer).read_bytes()
    fetched = run.wait_until(lambda: run.api_calls('/download/Orvane_Setup.exe') and downloads.exists()
                             and downloads.stat().st_size == len(served), 60)
    run.check('the installer is downloaded into Downloads', bool(fetched))
    run.check('the downloaded installer is the one served', downloads.exists() and downloads.read_bytes() == served)
    # The offer is a dialog window of its own, over the client's.
    dialogs = run.wait_until(lambda: run.visible_windows('^Update available$'), 30)
    run.require('the update offer shows', bool(dialogs))
    dialog = dialogs[0]
    run.nudge(dialog)
    run.find_word(dialog, 'Now', 10)
    run.screenshot('update-offer')
    text = run.text(dialog)
    run.check('it names the version and the changelog', '1.0.6' in text and 'Faster' in text, text[:300])

    # What the earlier version listed and this one does not ship goes; what the user put there,
    # and a listed path that leaves the folder, stay.
    folder = run.install_folder()
    (folder / 'retired-plugin.dll').write_bytes(b'MZ retired')
    (folder / 'notes-of-the-user.txt').write_text('mine')
    outside = folder.parent / 'outside.txt'
    outside.write_text('not the installer\'s')
    with open(folder / 'installed-files.txt', 'a', newline='') as listed:
        listed.write('retired-plugin.dll\r\n..\\outside.txt\r\n')

    old_clients = run.processes('orvane.exe')
    signins = len(run.api_calls('/api/signin'))
    starts = len(run.mining_starts())
    missed = run.click_button(dialog, BLUE, 'Update Now')
    run.require('Update Now is there', missed is None, f'buttons {missed}')
    started = run.wait_until(lambda: run.processes('Orvane_Setup.exe'), 60)
    run.check('Update Now starts the downloaded installer', bool(started))
    if run.wait_until(lambda: run.visible_windows('Orvane Setup'), 20):
        run.screenshot('update-installing')
    ended = run.wait_until(lambda: not any(pid in run.processes('orvane.exe') for pid in old_clients), 90)
    run.check('the installer ends the running client', bool(ended))
    finished = run.wait_until(lambda: not run.processes('Orvane_Setup.exe'), 180)
    run.require('the installer finishes', bool(finished))
    run.screenshot('after-update')

    layout = Path(run.args.update_layout)
    shipped = sorted(p.relative_to(layout) for p in layout.rglob('*') if p.is_file())
    differing = [str(p) for p in shipped if not (folder / p).is_file()
                 or (folder / p).read_bytes() != (layout / p).read_bytes()]
    # The earlier files' contents may equal the new ones': a replaced file also has the new build's time.
    stale = [str(p) for p in shipped if (folder / p).is_file()
             and abs((folder / p).stat().st_mtime - (layout / p).stat().st_mtime) > 2]
    run.check(f'every installed file is the 1.0.6 build\'s ({len(shipped)} files)', not differing and not stale,
              f'differ {differing[:6]}, older {stale[:6]}')
    program = (folder / 'orvane.exe').read_bytes()
    key = 'FileVersion'.encode('utf-16-le')
    at = program.find(key)
    run.check("orvane.exe's version block says 1.0.6",
              at >= 0 and '1.0.6'.encode('utf-16-le') in program[at:at + 64])
    shown = run.registry_value('HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvane',
                               'DisplayVersion')
    run.check('the uninstall entry says 1.0.6', shown == '1.0.6', str(shown))
    run.check('a file only the earlier version shipped is removed', not (folder / 'retired-plugin.dll').exists())
    run.check("the user's own file and a path outside the folder stay",
              (folder / 'notes-of-the-user.txt').exists() and outside.exists())
    (folder / 'notes-of-the-user.txt').unlink(missing_ok=True)
    outside.unlink(missing_ok=True)

    signed = run.wait_until(lambda: len(run.api_calls('/api/signin')) > signins, 90)
    run.check('the new client starts and signs in by itself', bool(signed))
    mining = run.wait_until(lambda: len(run.mining_starts()) > starts, 60)
    run.check('and mines again', bool(mining))

    # The new client is offered the same version again; Later closes the offer.
    dialogs = run.wait_until(lambda: run.visible_windows('^Update available$'), 60)
    run.require('the offer shows in the new client', bool(dialogs))
    run.nudge(dialogs[0], 20, 560)
    missed = run.click_button(dialogs[0], BLUE, 'Later')
    closed = missed is None and run.wait_until(lambda: not run.visible_windows('^Update available$'), 10)
    if not closed:
        run.screenshot('update-offer-later')
    run.check('Later closes the offer', bool(closed), f'buttons {missed}' if missed is not None else 'still open')
    run.write_scenario()


def whole_downloads(run, count=30):
    """The installer the service now offers, again and again over the installed Qt's TLS, each
    connection closed by the service after the body: every download must arrive whole."""
    run.write_scenario(update=run.args.installer_standin)
    program = run.install_folder() / 'tls_download_check.exe'
    shutil.copy(run.args.tls_download_check, program)
    url = f'https://127.0.0.1:{run.args.port}/download/Orvane_Setup.exe'
    try:
        out = subprocess.run(['wine', str(program), url, str(count)], env=run.env(), capture_output=True,
                             text=True, timeout=300).stdout
    finally:
        program.unlink()
        run.write_scenario()
    served = Path(run.args.installer_standin).read_bytes()
    expected = {'size': len(served), 'sha1': hashlib.sha1(served).hexdigest(), 'error': ''}
    results = [json.loads(line) for line in out.splitlines() if line.startswith('{')]
    broken = [r for r in results if r != expected]
    run.check(f'{count} downloads in a row over TLS all arrive whole', len(results) == count and not broken,
              f'{len(results)} done, {len(broken)} broken, e.g. {broken[:1]}')


def start_bare_window(run):
    """A bare Qt window of the same SDK, run beside the installed Qt DLLs and plug-ins."""
    program = run.install_folder() / 'bare_window.exe'
    shutil.copy(run.args.bare_window, program)
    return run.wine(str(program), wait=False), program


def end_bare_window(run, bare, program):
    bare.kill()
    bare.wait()
    run.wait_until(lambda: not run.processes('bare_window.exe'), 10)
    program.unlink(missing_ok=True)


def above(run, upper, lower):
    order = run.stacking()
    return upper in order and lower in order and order.index(upper) > order.index(lower)


def second_start(run):
    window = client_and_window(run)
    # A client that has only just started may still bring itself forward once signed in.
    run.find_word(window, 'Dashboard', 30)
    time.sleep(3)
    # Another program's window covers the client and takes the focus.
    cover, bare_program = start_bare_window(run)
    try:
        covering = run.wait_until(lambda: run.visible_windows('^Bare$'), 30)
        run.require('another window covers the client', bool(covering))
        run.click(covering[0], 200, 200)
        on_top = run.wait_until(lambda: above(run, covering[0], window), 5)
        run.check('the covering window is above the client', bool(on_top))
        run.check('and has the keyboard focus', run.wait_until(lambda: run.foreground() == 'Bare', 5),
                  f'the foreground is "{run.foreground()}"')
        code = run.run_client('--from-a-second-start')
        run.check('a second start hands over and exits 0', code == 0, f'exit {code}')
        raised = run.wait_until(lambda: above(run, window, covering[0]), 10)
        run.check('the first window comes to the front', bool(raised), str(run.stacking()))
        # As Windows has it: under Wine, X's focus stays where the last click put it.
        focused = run.wait_until(lambda: run.foreground() == 'Orvane', 5)
        run.check('and takes the keyboard focus', bool(focused), f'the foreground is "{run.foreground()}"')
    finally:
        end_bare_window(run, cover, bare_program)


def tray_icon(run):
    tree = run.x('xwininfo', '-root', '-tree')
    panel = tree.find('"panel"')
    return panel >= 0 and 'has no name' in tree[panel:panel + 2000]


def tray_menu(run, top):
    """The tray menu's window, once mapped: a small window below the panel's top that reads Exit."""
    for candidate in run.x('xdotool', 'search', '--onlyvisible', '--name', '.*').split():
        x0, y0, w, h = run.geometry(int(candidate))
        if w and h and w < 400 and h < 300 and y0 is not None and y0 > top:
            where = run.find_word(int(candidate), 'Exit', 1)
            if where:
                return int(candidate), where
    return None


def read_dialog(run, dialog, word, screenshot):
    """The text of a dialog window of the client's, once it is painted (see `nudge`) and shows
    `word`; its screenshot is kept."""
    run.nudge(dialog, 20, 560)
    run.find_word(dialog, word, 10)
    run.screenshot(screenshot)
    return run.text(dialog)


def tray_exit(run):
    client_and_window(run)
    clients = run.processes('orvane.exe')
    run.check('the tray icon sits in the tray', bool(run.wait_until(lambda: tray_icon(run), 30)))
    # The panel may place the icon a moment after it appears: the right-click is tried again,
    # a bounded number of times, until the menu is mapped.
    menu = None
    for attempt in range(6):
        panels = run.visible_windows('^panel$')
        if not panels:
            time.sleep(1)
            continue
        left, top, width, height = run.geometry(panels[0])
        # trayer puts the one icon at the right end of its panel.
        run.x('xdotool', 'mousemove', str(left + width - height // 2), str(top + height // 2))
        run.x('xdotool', 'click', '3')
        menu = run.wait_until(lambda: tray_menu(run, top), 4, 0.5)
        if menu:
            break
        run.key('Escape')
    run.screenshot('tray-menu')
    run.require("the tray menu opens with Exit", menu is not None)
    window, where = menu
    run.click(window, int(where[0]), int(where[1]))
    # Exit asks first, in a dialog window of its own over the client's.
    dialogs = run.wait_until(lambda: run.visible_windows('^Exit Application\\?$'), 15)
    run.require('Exit asks first', bool(dialogs))
    text = read_dialog(run, dialogs[0], 'Exit', 'exit-question')
    labels = [label for label, _, _ in run.buttons(dialogs[0], BLUE)]
    run.check('the question reads back with Cancel and OK',
              'crystals' in text and labels == ['Cancel', 'OK'], f'{text[:200]} {labels}')
    missed = run.click_button(dialogs[0], BLUE, 'OK', 5)
    run.check('OK is there', missed is None, f'buttons {missed}')
    gone = run.wait_until(lambda: not any(pid in run.processes('orvane.exe') for pid in clients), 30)
    run.check("the tray's Exit ends the client", bool(gone))
    run.check('no daemon outlives Exit', bool(run.wait_until(lambda: not run.processes('orvane_daemon.exe'), 15)))


def taken_pipe_name(run):
    """Another program takes the client's pipe name first, as another account could: the client
    says so in a message box and exits 1, instead of ending without a word."""
    squatter = subprocess.Popen(['wine', str(run.args.pipe_squatter)], env=run.env(), stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
    try:
        ready = squatter.stdout.readline().strip()
        run.require('another program holds the pipe name', ready == 'ready', ready)
        client = run.start_client()
        boxes = run.wait_until(lambda: run.visible_windows('^Orvane$'), 60)
        run.require('the client shows a message box', bool(boxes))
        text = read_dialog(run, boxes[0], 'program', 'pipe-name-taken')
        run.check('it says another program uses its name', 'another' in text and 'program' in text, text[:200])
        run.key('Return')
        try:
            code = client.wait(timeout=30)
        except subprocess.TimeoutExpired:
            code = None
        run.check('and the client exits 1', code == 1, f'exit {code}')
    finally:
        squatter.kill()
        squatter.wait()
        for pid in run.processes('pipe-squatter.exe'):
            os.kill(pid, signal.SIGKILL)


def automatic_sign_in_and_exit(run):
    # The first home screen registered the client to start at log-on: the quoted program path and
    # the argument that keeps the window in the tray.
    registry = run.wait_until(lambda: 'CurrentVersion\\\\Run' in (run.prefix / 'user.reg').read_text(), 60)
    user_reg = (run.prefix / 'user.reg').read_text()
    run_key = user_reg[user_reg.find('CurrentVersion\\\\Run]'):][:600] if registry else ''
    run.check('start at log-on is the quoted program with --background in the Run key "Orvane"',
              '"Orvane"="\\"C:\\\\users\\\\' in run_key and 'orvane.exe\\" --background"' in run_key, run_key[:300])
    before = len(run.api_calls('/api/signin'))
    starts = len(run.mining_starts())
    client = run.start_client()
    signed = run.wait_until(lambda: len(run.api_calls('/api/signin')) > before, 60)
    run.check('a stored account signs in automatically', bool(signed))
    if signed:
        body = json.loads(run.api_calls('/api/signin')[-1]['bodyText'])
        run.check('with the stored name and the unsealed key', body == {'username': DEMO_NAME, 'apikey': DEMO_KEY})
    mining = run.wait_until(lambda: len(run.mining_starts()) > starts, 60)
    run.check('and starts mining', bool(mining))

    # An automatic sign-in relaxes the disk idle time-outs: powercfg.exe from System32 (a stand-in
    # here, Wine has none), for mains and then battery power.
    def powercfg_calls():
        return [r['args'] for r in run.lines(run.program_runs)
                if r['program'].lower().endswith('\\system32\\powercfg.exe')]
    run.wait_until(lambda: len(powercfg_calls()) >= 2, 20)
    calls = powercfg_calls()
    run.check('powercfg.exe is run from System32 for mains then battery',
              calls[-2:] == [['-x', 'disk-timeout-ac', '0'], ['-x', 'disk-timeout-dc', '0']], str(calls))
    code, ended = run.end_client(client)
    run.check('orvane.exe --exit exits 0 and ends the client with 0', code == 0 and ended == 0,
              f'--exit {code}, client {ended}')
    run.check('--exit leaves no daemon', bool(run.wait_until(lambda: not run.processes('orvane_daemon.exe'), 15)))


def exit_returns_once_the_client_has_ended(run):
    """Whoever runs --exit (the installer) replaces files next: when it returns, the client and its
    daemons are gone. Five rounds: a client still running right after shows in most of them."""
    late = []
    for round_ in range(5):
        client = run.start_client()
        run.require('the client starts mining', bool(run.wait_until(
            lambda: run.processes('orvane_daemon.exe'), 60)))
        code = run.run_client('--exit')
        # Wine's host process may take a moment to go once its Windows process has ended; an
        # --exit that returns early leaves the client running for seconds (it still ends the
        # daemons with taskkill.exe).
        time.sleep(0.5)
        still = run.processes('orvane.exe') + run.processes('orvane_daemon.exe')
        if code != 0 or still:
            late.append(f'round {round_}: exit {code}, still running {still}')
        try:
            client.wait(timeout=30)
        except subprocess.TimeoutExpired:
            late.append(f'round {round_}: the client did not end')
    run.check('--exit returns 0 only once the client and its daemons have ended', not late, '; '.join(late))


def killed_client_leaves_no_daemon(run):
    starts = len(run.mining_starts())
    client = run.start_client()
    run.require('the client starts mining again', bool(run.wait_until(lambda: len(run.mining_starts()) > starts, 60)))
    programs = run.wait_until(lambda: run.processes('orvane.exe'), 10)
    run.require('the client process is found', bool(programs))
    for pid in programs:
        os.kill(pid, signal.SIGKILL)
    client.wait(timeout=10)
    gone = run.wait_until(lambda: not run.processes('orvane_daemon.exe'), 20)
    run.check('a client killed from outside leaves no daemon (its job ends them)', bool(gone),
              str(run.processes('orvane_daemon.exe')))


def file_states(folder):
    """Each file's change time, modification time and size: a file written again, even with the
    same bytes and time stamp, has a new change time."""
    return {str(p.relative_to(folder)): (p.stat().st_ctime_ns, p.stat().st_mtime_ns, p.stat().st_size)
            for p in folder.rglob('*') if p.is_file()}


def silent_install_over_a_running_client(run):
    """Orvane_Setup.exe /S with the client signed in and mining ends it, replaces every file and
    starts it again; when a program file stays in use, it changes nothing and fails."""
    folder = run.install_folder()
    starts = len(run.mining_starts())
    run.start_client()
    run.require('the client mines', bool(run.wait_until(lambda: len(run.mining_starts()) > starts, 60)))
    clients = run.processes('orvane.exe')
    before = file_states(folder)
    code = run.wine(str(run.args.update_installer), '/S', timeout=300)
    run.check('a silent install over a running client exits 0', code == 0, f'exit {code}')
    run.check('it ended the running client first',
              not any(pid in run.processes('orvane.exe') for pid in clients))
    after = file_states(folder)
    layout = Path(run.args.update_layout)
    shipped = [str(p.relative_to(layout)) for p in layout.rglob('*') if p.is_file()]
    unreplaced = [name for name in shipped if after.get(name, before.get(name)) == before.get(name)]
    run.check(f'and wrote every one of its {len(shipped)} files', not unreplaced, f'unreplaced {unreplaced[:6]}')
    restarted = run.wait_until(lambda: run.processes('orvane.exe'), 60)
    run.check('and started the client again', bool(restarted))
    run.stop_clients()

    # Another program holds the installed Qt DLLs: the client is ended, the files stay busy.
    bare, bare_program = start_bare_window(run)
    try:
        run.require('a program of the folder holds its DLLs', bool(run.wait_until(
            lambda: run.visible_windows('^Bare$'), 30)))
        before = file_states(folder)
        started = time.monotonic()
        code = run.wine(str(run.args.update_installer), '/S', timeout=300)
        took = time.monotonic() - started
        after = file_states(folder)
        run.check('a silent install that cannot replace a file in use fails', code not in (0, None),
                  f'exit {code}')
        run.check('after a bounded wait', 20 < took < 120, f'{took:.0f} s')
        changed = [name for name in before if after.get(name) != before[name] and name != 'bare_window.exe']
        run.check('and changes nothing: no mix of versions', not changed, str(changed[:6]))
    finally:
        end_bare_window(run, bare, bare_program)

    # With no client running, a program of the folder holds its DLLs for a few seconds: the
    # install waits for them, and starts no client, since none was ended.
    bare, bare_program = start_bare_window(run)
    try:
        run.require('a program of the folder holds its DLLs again', bool(run.wait_until(
            lambda: run.visible_windows('^Bare$'), 30)))
        ender = threading.Timer(5, end_bare_window, (run, bare, bare_program))
        ender.start()
        code = run.wine(str(run.args.update_installer), '/S', timeout=300)
        ender.join()
        run.check('a silent install waits for a file that is briefly in use', code == 0, f'exit {code}')
        run.check('and starts no client where none was running',
                  not run.wait_until(lambda: run.processes('orvane.exe'), 15))
    finally:
        end_bare_window(run, bare, bare_program)


def rss_kib(pid):
    for line in Path(f'/proc/{pid}/status').read_text().splitlines():
        if line.startswith('VmRSS:'):
            return int(line.split()[1])
    return 0


def working_set(run):
    client = run.start_client()
    window = run.client_window(60)
    run.find_word(window, 'Dashboard', 30) if window else None
    time.sleep(5)
    programs = run.processes('orvane.exe')
    client_kib = rss_kib(programs[0]) if programs else 0
    client_private = run.private_bytes('orvane.exe')
    # Closed to the tray: the client trims its working set a second after its window hides.
    hidden_kib = 0
    hidden_private = 0
    if window and programs:
        gone = close_to_tray(run, window)
        run.screenshot('closed-to-tray')
        run.check('the window closes to the tray', bool(gone) and bool(run.processes('orvane.exe')))
        time.sleep(8)
        hidden_kib = rss_kib(programs[0])
        hidden_private = run.private_bytes('orvane.exe')
    run.end_client(client)
    bare, bare_program = start_bare_window(run)
    run.wait_until(lambda: run.visible_windows('^Bare$'), 30)
    time.sleep(5)
    bares = run.processes('bare_window.exe')
    bare_kib = rss_kib(bares[0]) if bares else 0
    bare_private = run.private_bytes('bare_window.exe')
    end_bare_window(run, bare, bare_program)
    run.figures['resident set under Wine, signed in with the dashboard shown'] = f'{client_kib / 1024:.1f} MiB'
    run.figures['resident set under Wine, signed in, 8 s after the window closed to the tray'] = \
        f'{hidden_kib / 1024:.1f} MiB'
    run.figures['resident set under Wine, bare Qt window of the same SDK'] = f'{bare_kib / 1024:.1f} MiB'
    run.check('working sets measured', client_kib > 0 and hidden_kib > 0 and bare_kib > 0)
    # The process's own memory as Windows counts it (its private bytes), beside the bare window's:
    # the figures of bench/results.md's Windows rows.
    if client_private and hidden_private and bare_private:
        for label, value in (('signed in with the dashboard shown', client_private),
                             ('signed in, 8 s after the window closed to the tray', hidden_private)):
            run.figures[f'private bytes under Wine, {label}'] = \
                f'{value / 2**20:.1f} MiB, {value / bare_private:.2f}x the bare window'
    run.figures['private bytes under Wine, bare Qt window of the same SDK'] = f'{bare_private / 2**20:.1f} MiB'
    run.check('private bytes measured', client_private > 0 and hidden_private > 0 and bare_private > 0,
              f'client {client_private}, in the tray {hidden_private}, bare window {bare_private}')


def uninstall_ends_a_running_client(run):
    folder = run.install_folder()
    starts = len(run.mining_starts())
    run.start_client()
    run.require('the client mines', bool(run.wait_until(lambda: len(run.mining_starts()) > starts, 60)))
    run.wine(str(folder / 'Uninstall.exe'), '/S', timeout=120)
    # The uninstaller copies itself away and goes on from there.
    gone = run.wait_until(lambda: not folder.exists(), 90)
    run.check('the uninstaller ends the running client and removes the program folder', bool(gone),
              str(list(folder.rglob('*'))[:10]) if folder.exists() else '')
    run.check('no client or daemon is left', not run.processes('orvane.exe') and not run.processes('orvane_daemon.exe'))
    run.check('the uninstall entry is gone', run.registry_value(
        'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvane', 'DisplayName') is None)
    run.check("and leaves the user's data", (run.profile() / 'AppData/Roaming/Orvane/preferences.json').exists())


# ----- users' PCs as they vary: a profile with accents, Downloads moved, long paths -----
# These steps run last, in a prefix of their own whose user is "José Ünal" (Wine names the
# profile after the Unix user name it is given). No FAT32 drive: Wine names a drive's file system
# after the Unix one below it, and this kernel mounts no vfat (a FAT32 image as the drive's
# device still reads "NTFS"); the refusal is shown by the rules' tests.
ACCENTED_USER = 'José Ünal'
DOWNLOADS_ID = '{374DE290-123F-4565-9164-39C4925E467B}'


def users_pcs(run, volume):
    """Users' PCs as they vary, in a prefix of their own."""
    print('---- accented_profile', flush=True)
    try:
        accented_profile(run, volume)
    except Failed as failure:
        print(f'     step stopped: {failure}', flush=True)
        return
    step(run, accented_profile_first_use)
    step(run, accented_profile_update)
    step(run, moved_downloads_update)
    step(run, long_planet_folder)
    step(run, tray_notification)
    scaled_screens(run)


def folder_of_drive(run, letter):
    return Path(os.readlink(run.prefix / 'dosdevices' / f'{letter.lower()}:'))


def stop_and_edit_config(run, directories, temporary):
    """The planet folders of config.yaml and the remembered temporary folder, written while no
    client runs, as a user's earlier choices."""
    run.stop_clients()
    support = run.profile() / 'AppData/Roaming/Orvane'
    support.mkdir(parents=True, exist_ok=True)
    (support / 'config.yaml').write_text('directories:\n' + ''.join(f"  - '{d}'\n" for d in directories),
                                         encoding='utf-8')
    preferences = support / 'preferences.json'
    values = json.loads(preferences.read_text(encoding='utf-8')) if preferences.exists() else {}
    values['lastTempPath'] = temporary
    preferences.write_text(json.dumps(values), encoding='utf-8')


def accented_profile(run, volume):
    """A prefix whose user has accents and a space in the name, with D: a roomy drive for planets
    and E: another drive; the client is installed there as before."""
    subprocess.run(['wineserver', '-k'], env=run.env())  # the first prefix's
    os.environ['USER'] = ACCENTED_USER  # what Wine names the profile after (run.env copies it)
    run.user = ACCENTED_USER
    run.prefix = run.root / 'prefix-accented'
    run.make_prefix()
    run.require(f'the profile folder is "{ACCENTED_USER}"', run.profile().is_dir(),
                str(list((run.prefix / 'drive_c/users').iterdir())))
    roomy = volume.parent / 'drive-accented'
    roomy.mkdir()
    os.symlink(roomy, run.prefix / 'dosdevices/d:')
    other = run.root / 'drive-e'
    other.mkdir()
    os.symlink(other, run.prefix / 'dosdevices/e:')
    subprocess.run(['wineserver', '-k'], env=run.env())
    subprocess.run(['wineserver', '-w'], env=run.env())
    run.install()


def accented_profile_first_use(run):
    """Sign-in, the key sealed with DPAPI under the profile and read back after a restart, and the
    first run's planet folder."""
    client, window = first_start(run)
    manual_sign_in(run, window, SECOND_ENDPOINT)  # the account has polled before
    question = run.find_word(window, 'Planets?', 20)
    run.check('the first-run question comes up under the accented profile', question is not None)
    if question:
        run.key('Return')
        read_unread_counters(run, window)
    else:
        run.click_word(window, 'Explore')
        run.click_word(window, 'Start')
    plotted = run.wait_until(run.plotting_starts, 60)
    run.require('a plotting run starts', bool(plotted))
    temporary, destination = plotted[-1]['args']
    run.check('into D:\\Orvane', temporary.upper() == 'D:\\ORVANE' and destination.upper() == 'D:\\ORVANE',
              str(plotted[-1]['args']))
    planet = run.wait_until(lambda: list(folder_of_drive(run, 'd').rglob('*.planet')), 150)
    run.check('the run writes its planet there', bool(planet))

    before = len(run.api_calls('/api/signin'))
    run.stop_clients()
    run.start_client()
    signed = run.wait_until(lambda: len(run.api_calls('/api/signin')) > before, 60)
    run.require('after a restart the stored account signs in by itself', bool(signed))
    body = json.loads(run.api_calls('/api/signin')[-1]['bodyText'])
    run.check('with the key unsealed by DPAPI under the accented profile',
              body == {'username': DEMO_NAME, 'apikey': DEMO_KEY}, str(body))


def downloaded_update_in(run, folder, label, screenshot):
    """The update offered, the installer downloaded into `folder` and checked."""
    run.stop_clients()
    target = folder / 'Orvane_Setup.exe'
    target.unlink(missing_ok=True)
    run.write_scenario(update=run.args.installer_standin)
    try:
        calls = len(run.api_calls('/download/Orvane_Setup.exe'))
        client_and_window(run)
        served = Path(run.args.installer_standin).read_bytes()
        fetched = run.wait_until(lambda: len(run.api_calls('/download/Orvane_Setup.exe')) > calls
                                 and target.exists() and target.read_bytes() == served, 90)
        dialogs = run.wait_until(lambda: run.visible_windows('^Update available$'), 30)
        if dialogs:
            run.nudge(dialogs[0])
            run.screenshot(screenshot)
        run.check(f'the update lands in {label}', bool(fetched),
                  str(list(folder.iterdir())[:5]) if folder.is_dir() else 'no such folder')
        run.check('and is offered', bool(dialogs))
    finally:
        run.write_scenario()
    return target


def accented_profile_update(run):
    downloads = run.profile() / 'Downloads'
    downloaded_update_in(run, downloads, f'C:\\users\\{ACCENTED_USER}\\Downloads', 'update-offer-accented-profile')


def moved_downloads_update(run):
    """Downloads moved to another drive, as Explorer's Location tab does: the User Shell Folders
    value of the Downloads known folder."""
    run.stop_clients()
    moved = folder_of_drive(run, 'e') / 'Moved Downloads'
    moved.mkdir(exist_ok=True)
    code = run.wine('reg', 'add', 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders',
                    '/v', DOWNLOADS_ID, '/t', 'REG_EXPAND_SZ', '/d', 'E:\\Moved Downloads', '/f')
    run.require('Downloads is moved to E: in the registry', code == 0, f'reg exit {code}')
    own = run.profile() / 'Downloads/Orvane_Setup.exe'
    own.unlink(missing_ok=True)  # the earlier step's
    downloaded_update_in(run, moved, 'Downloads moved to E:', 'update-offer-moved-downloads')
    run.check("and not in the profile's own Downloads", not own.exists())


def long_planet_folder(run):
    """A planet folder nested past 300 characters: counted, and a run goes into it."""
    drive = folder_of_drive(run, 'd')
    parts = ['planets of a user who likes long and descriptive folder names'] * 5
    deep = drive.joinpath(*parts)
    deep.mkdir(parents=True)
    for name in ('first.planet', 'second.planet'):
        (deep / name).write_text('planet')
    windows_path = 'D:\\' + '\\'.join(parts)
    run.require('the folder is past 300 characters', len(windows_path) > 300, str(len(windows_path)))
    stop_and_edit_config(run, [windows_path], 'D:\\Orvane')
    starts = len(run.plotting_starts())
    window = client_and_window(run)
    run.require('the side menu opens Explore', run.click_word(window, 'Explore', 30))

    def count():
        words = [w for w, _, _ in run.words(window)]
        for i, word in enumerate(words[:-1]):
            if word.strip(':') == 'local':
                return words[i + 1]
        return None
    run.wait_until(lambda: count() == '2', 20, 1)
    run.screenshot('explore-long-path')
    run.check('its two planets are counted', count() == '2', str(count()))
    # OCR of the whole window may miss white on blue: the button is read by itself.
    missed = run.click_button(window, BLUE, 'Start New Task')
    run.require('Start New Task is there', missed is None or run.click_word(window, 'Start'), f'buttons {missed}')
    plotted = run.wait_until(lambda: run.plotting_starts()[starts:], 60)
    run.require('a run starts', bool(plotted))
    run.check('into the long folder', plotted[0]['args'][1] == windows_path, str(plotted[0]['args']))
    made = run.wait_until(lambda: len(list(deep.glob('*.planet'))) == 3, 150)
    run.check('the run writes its planet there', bool(made), str(list(deep.iterdir())))
    if made:
        run.key('Escape')  # the next-run question
        recounted = run.wait_until(lambda: count() == '3', 20, 1)
        run.check('and the count takes it in', bool(recounted), str(count()))


def scaled_screens(run):
    """Last: each changes the prefix's scale and starts a screen of its own."""
    for dpi, size in SCALED_SCREENS:
        step(run, scaled_screen, dpi, size)


def shell_metrics(run, *title):
    out = subprocess.run(['wine', str(run.args.shell_metrics), *title], env=run.env(), capture_output=True,
                         text=True, timeout=60).stdout
    try:
        return json.loads(out.strip().splitlines()[-1])
    except (ValueError, IndexError):
        raise Failed(f'the shell metrics cannot be read: {out[:200]}')


def scaled_screen(run, dpi, size):
    """The signed-in client on a laptop screen at a scale: the whole frame on the screen, title bar
    included, the text legible, and the tray asking the icon at the small-icon size, for which the
    icon file has an image of its own."""
    percent = dpi * 100 // 96
    run.stop_clients()
    code = run.wine('reg', 'add', 'HKCU\\Control Panel\\Desktop', '/v', 'LogPixels', '/t', 'REG_DWORD',
                    '/d', str(dpi), '/f')
    run.require(f'the prefix is set to {percent} %', code == 0, f'reg exit {code}')
    subprocess.run(['wineserver', '-k'], env=run.env())
    subprocess.run(['wineserver', '-w'], env=run.env())
    run.start_display(size)
    run.start_window_manager()
    run.start_tray()
    metrics = shell_metrics(run)
    side = dpi * 16 // 96
    run.check(f'at {percent} % the tray shows {side} px icons, an image the icon file has',
              metrics.get('dpi') == dpi and metrics.get('smallIcon') == side
              and side in (16, 20, 24, 32, 40, 48), str(metrics))

    window = client_and_window(run)
    scale = dpi / 96

    # Windows' own rectangle of the window, as the client placed it. Windows 10 and 11 draw an
    # invisible resize border at its left, right and bottom (round(8 x scale) - floor(scale)
    # pixels), which Qt leaves out of the frame it reports and which may lie off the screen, as a
    # maximized window's does: the rest, the visible frame with its title bar, is in the work area.
    # (Wine draws no such border; its own thin one stays.)
    gap = round(8 * scale) - int(scale)

    def placed():
        figures = shell_metrics(run, 'Orvane')
        rect, area = figures.get('window'), figures.get('workArea')
        if not rect or not area:
            return None
        visible = (rect[0] + gap, rect[1], rect[2] - gap, rect[3] - gap)
        inside = visible[0] >= area[0] and visible[1] >= area[1] and visible[2] <= area[2] and visible[3] <= area[3]
        return (rect, area) if inside else None
    fitted = run.wait_until(placed, 20, 1)
    figures = shell_metrics(run, 'Orvane')
    run.check(f'{size[0]} x {size[1]} at {percent} %: the visible frame is in the work area, title bar included',
              bool(fitted), f'{figures}, invisible border {gap}')
    # The title bar as the window manager here draws it is on the screen too.
    extents = run.frame_extents(window)
    left, top, width, height = run.geometry(window)
    run.check(f'at {percent} % the title bar is on the screen', extents is not None and top - extents[2] >= 0,
              f'window {left},{top} {width} x {height}, frame {extents}')
    if fitted:
        (rect, area) = fitted
        logical_area = ((area[2] - area[0]) / scale, (area[3] - area[1]) / scale)
        fits = logical_area[0] >= 1024 + 16 and logical_area[1] >= 720 + 40
        client = (width / scale, height / scale)
        run.check(f'at {percent} % the window is {"1024 x 720" if fits else "shrunk to the work area"}',
                  (abs(client[0] - 1024) <= 1 and abs(client[1] - 720) <= 1) if fits else
                  (client[0] <= logical_area[0] + 1 and client[1] <= logical_area[1] + 1 and client[1] >= 400),
                  f'client {client[0]:.0f} x {client[1]:.0f} logical in a work area of '
                  f'{logical_area[0]:.0f} x {logical_area[1]:.0f}')
    run.screenshot(f'scaled-{percent}')
    legible = run.find_word(window, 'Dashboard', 20)
    run.check(f'at {percent} % the text is legible (the side menu read back)', legible is not None,
              ' '.join(w for w, _, _ in run.words(window))[:200])


def close_to_tray(run, window):
    """The window manager's close, and the first close's notice answered with OK: the window
    hides and the client stays in the tray. Whether it hid."""
    # A click on the title bar gives the window openbox's focus (under Wine X's focus follows
    # clicks only), then the window manager's close.
    _, _, width, _ = run.geometry(window)
    run.click(window, width // 2, -10)
    run.key('alt+F4')
    # The first close says where the window goes; its OK hides the window.
    notices = run.wait_until(lambda: run.visible_windows('^This app will be minimized'), 10)
    if notices:
        run.nudge(notices[0], 20, 560)
        missed = run.click_button(notices[0], BLUE, 'OK', 10)
        run.check("the first close's notice has OK", missed is None, f'buttons {missed}')
    # The tray icon's window may carry the program's name too: the window itself is watched.
    return run.wait_until(lambda: 'IsViewable' not in run.x('xwininfo', '-id', str(window)), 10)


def tray_notification(run):
    """While the window is in the tray, the mining daemon ends without the client asking: the
    tray tells "Mining stopped". (Wine's balloon sends its owner no click: that a click on it
    brings the window up is shown on Linux, with a real notification service.)"""
    window = client_and_window(run)
    run.find_word(window, 'Dashboard', 30)
    daemons = run.wait_until(lambda: run.processes('orvane_daemon.exe'), 30)
    run.require('the mining daemon runs', bool(daemons))
    run.require('the window closes to the tray', bool(close_to_tray(run, window)))
    for pid in daemons:
        os.kill(pid, signal.SIGKILL)
    root = int(run.x('xwininfo', '-root').split('Window id:')[1].split()[0], 16)
    width, height = run.screen_size
    near_tray = (width // 2, 0, width, height // 3)
    told = run.find_word(root, 'stopped', 20, box=near_tray)
    run.screenshot('tray-notification')
    text = ' '.join(w for w, _, _ in run.words(root, box=near_tray))
    run.check('the tray tells "Mining stopped" while the window is hidden', told is not None, text[:200])
    run.check('and the window stays hidden', 'IsViewable' not in run.x('xwininfo', '-id', str(window)))
