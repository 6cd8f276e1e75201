#!/usr/bin/env python3
"""What the Windows build's tests share: its programs run under Wine, in one Wine prefix per test
run, and pictures decoded to compare them with the Linux build's.

As a command: windows_common.py boot PREFIX (a fresh prefix, booted) or windows_common.py remove
PREFIX (its Wine server stopped and the folder gone); CTest runs these around the Windows tests.
"""

import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

# A settings home of the tests' own for the Linux build's runs; the Windows build's file is in
# the prefix's roaming folder, made fresh for the test run.
SETTINGS_HOME = tempfile.mkdtemp(prefix="velorin-settings-")
atexit.register(shutil.rmtree, SETTINGS_HOME, True)
os.environ["XDG_CONFIG_HOME"] = SETTINGS_HOME

WINE = shutil.which("wine")
WINESERVER = shutil.which("wineserver")
BOOT_TIMEOUT = 300  # a new prefix takes about 30 s on a busy machine, a few seconds on an idle one
RUN_TIMEOUT = 60


def wine_env(prefix, display=None, extra=None):
    env = dict(os.environ)
    env["WINEPREFIX"] = prefix
    env["WINEDEBUG"] = "-all"
    # No Mono or Gecko: their installers would ask on first boot, and nothing here needs them.
    env["WINEDLLOVERRIDES"] = "mscoree=d;mshtml=d"
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    if display:
        env["DISPLAY"] = display
    if extra:
        env.update(extra)
    return env


def boot_prefix(prefix, display=None):
    """Makes prefix a booted Wine prefix if it is not one already."""
    if os.path.exists(os.path.join(prefix, "system.reg")):
        return
    os.makedirs(prefix, exist_ok=True)
    env = wine_env(prefix, display)
    subprocess.run([WINE, "wineboot", "-i"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=BOOT_TIMEOUT, check=True)
    subprocess.run([WINESERVER, "-w"], env=env, timeout=BOOT_TIMEOUT, check=True)


def start_session(prefix, display=None):
    """Boots prefix where needed, then keeps its Wine server and system processes (services,
    the desktop on display) running until stop_server. Started here, with nothing on their
    standard files: started by a program under test, they would hold its output pipes open
    until they end, seconds after the program."""
    boot_prefix(prefix, display)
    stop_server(prefix)
    env = wine_env(prefix, display)
    subprocess.run([WINESERVER, "-p"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60, check=True)
    subprocess.run([WINE, "wineboot"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=BOOT_TIMEOUT, check=True)


def stop_server(prefix):
    """Ends every Wine process of prefix, so that the next test starts with a desktop of its own."""
    if WINESERVER and os.path.isdir(prefix):
        subprocess.run([WINESERVER, "-k"], env=wine_env(prefix), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        subprocess.run([WINESERVER, "-w"], env=wine_env(prefix), timeout=60)


def require_wine(*paths):
    if not WINE or not WINESERVER:
        raise unittest.SkipTest("wine is not installed (tools/setup)")
    for path in paths:
        if not os.path.exists(path):
            raise unittest.SkipTest("%s is not built (tools/build-windows)" % path)


def run_windows(prefix, exe, args, cwd, display=None, timeout=RUN_TIMEOUT, extra_env=None, **options):
    """Runs exe under Wine with args; standard output and error captured unless options say."""
    options.setdefault("stdout", subprocess.PIPE)
    options.setdefault("stderr", subprocess.PIPE)
    return subprocess.run([WINE, exe, *args], cwd=cwd, env=wine_env(prefix, display, extra_env), timeout=timeout,
                          **options)


def text_lines(data):
    """Program output as Linux writes it: Windows' text streams end lines with CR LF."""
    return data.replace(b"\r\n", b"\n")


def decoded_png(path):
    """An indexed PNG as (size, pixel indices, 256 palette colours), however it is compressed."""
    from PIL import Image

    with Image.open(path) as image:
        assert image.mode == "P", "%s is %s, not indexed" % (path, image.mode)
        return image.size, image.tobytes(), tuple(image.getpalette()[:768])


def decoded_gif(path):
    """An animated GIF as its loop count and, per frame, its delay and its colours."""
    from PIL import Image, ImageSequence

    frames = []
    with Image.open(path) as image:
        loop = image.info.get("loop")
        for frame in ImageSequence.Iterator(image):
            frames.append((frame.info.get("duration"), frame.convert("RGB").tobytes()))
    return loop, frames


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("boot", "remove"):
        sys.exit("usage: windows_common.py boot|remove PREFIX")
    prefix = os.path.abspath(sys.argv[2])
    if sys.argv[1] == "boot":
        stop_server(prefix)
        shutil.rmtree(prefix, ignore_errors=True)
        boot_prefix(prefix)
        print("booted Wine prefix", prefix)
    else:
        stop_server(prefix)
        shutil.rmtree(prefix, ignore_errors=True)


if __name__ == "__main__":
    main()
