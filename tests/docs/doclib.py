# SPDX-License-Identifier: MIT
"""Running REXX scripts against the built module the way a user runs them, and
comparing what they print with a text kept beside them.

Every run gets a fresh folder under /tmp with HOME, the XDG folders, the
runtime folder and the system profile inside it, so nothing of the machine or
of another run is touched. A run either has no terminal at all (a new session,
input from /dev/null: the console functions see none) or runs in a tmux pane
of its own on a private socket, where what counts is what the pane shows.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time

PANE_ROWS = 24
PANE_COLUMNS = 80


class Run:
    """The outcome of one run: exit code, what it printed, its stderr."""

    def __init__(self, code, output, errors):
        self.code = code
        self.output = output
        self.errors = errors


def make_folder(prefix):
    """A fresh working folder with its home, config, data and runtime folders."""
    folder = tempfile.mkdtemp(prefix="vormelak-" + prefix + ".", dir="/tmp")
    for sub in ("home", "config", "data", "run"):
        os.mkdir(os.path.join(folder, sub), 0o700)
    return folder


def environment(folder, libdir, extra=None):
    """The environment of a run: the module on the library path, every place
    the library writes to inside the folder, nothing of the caller's terminal."""
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "LANG": "C.UTF-8",
        "LD_LIBRARY_PATH": libdir,
        "HOME": os.path.join(folder, "home"),
        "XDG_CONFIG_HOME": os.path.join(folder, "config"),
        "XDG_DATA_HOME": os.path.join(folder, "data"),
        "XDG_RUNTIME_DIR": os.path.join(folder, "run"),
        "VORMELAK_SYSTEM_PROFILE": os.path.join(folder, "system.ini"),
    }
    if extra:
        env.update(extra)
    return env


def run_plain(command, folder, env, timeout=120):
    """Runs a command without a controlling terminal, input from /dev/null."""
    try:
        done = subprocess.run(
            ["setsid", "-w"] + command,
            cwd=folder,
            env=env,
            stdin=subprocess.DEVNULL,
            capture_output=True,
            timeout=timeout,
        )
    except subprocess.TimeoutExpired:
        return Run(124, "", "stopped after %d seconds" % timeout)
    return Run(done.returncode, text_of(done.stdout), text_of(done.stderr))


def text_of(data):
    return data.decode("utf-8", errors="backslashreplace")


class Pane:
    """A detached tmux session of one pane on a socket of its own. Its own
    files lie in a folder of their own, so the script's folder holds only what
    the script makes."""

    def __init__(self, folder, env):
        self.control = tempfile.mkdtemp(prefix="vormelak-pane.", dir="/tmp")
        # The server's socket lies in that folder too, not in a folder of tmux's
        # own under /tmp, so that nothing of the run is left there.
        self.socket = os.path.join(self.control, "tmux.sock")
        self.folder = folder
        self.env = env
        conf = os.path.join(self.control, "tmux.conf")
        # The pane's command runs under /bin/sh, whatever login shell the user
        # has (none, or one this machine lacks, in a chroot).
        with open(conf, "w") as f:
            f.write("set -g status off\nset -g default-shell /bin/sh\n")
        self.conf = conf

    def tmux(self, *args, check=True):
        done = subprocess.run(
            ["tmux", "-S", self.socket, "-f", self.conf] + list(args),
            env=self.env,
            capture_output=True,
            timeout=20,
        )
        if check and done.returncode != 0:
            raise RuntimeError("tmux %s: %s" % (" ".join(args), text_of(done.stderr)))
        return text_of(done.stdout)

    def start(self, shell_command):
        self.tmux("new-session", "-d", "-s", "run", "-x", str(PANE_COLUMNS), "-y", str(PANE_ROWS), "-c",
                  self.folder, shell_command)
        self.tty = self.tmux("display", "-p", "-t", "run", "#{pane_tty}").strip()

    def raw(self):
        """Whether the pane's terminal is in raw mode (a key read waits)."""
        done = subprocess.run(["stty", "-F", self.tty, "-a"], capture_output=True)
        return re.search(r"(^|\s)-icanon(\s|$)", text_of(done.stdout)) is not None

    def screen(self):
        lines = self.tmux("capture-pane", "-p", "-t", "run").split("\n")
        lines = [line.rstrip() for line in lines]
        while lines and lines[-1] == "":
            lines.pop()
        return "\n".join(lines)

    def send(self, keys):
        self.tmux("send-keys", "-t", "run", *keys)

    def stop(self):
        path = self.tmux("display", "-p", "#{socket_path}", check=False).strip()
        self.tmux("kill-server", check=False)
        if path and os.path.exists(path):
            os.unlink(path)
        shutil.rmtree(self.control, ignore_errors=True)


def wait_for(condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.02)
    return False


def run_in_pane(command, folder, env, keys=(), timeout=60):
    """Runs a shell command line in a pane of 24 rows and 80 columns. The keys,
    each a tmux key name, are typed once the script waits for a key (its
    terminal in raw mode), all at once; the rest stay typed ahead. Gives the
    exit code, the screen when the command has ended and its stderr.
    Where keys are typed the pane's terminal does not echo: between two key
    reads the terminal is in its normal mode, and whether a key typed ahead
    reaches it then (and is echoed onto the screen) or during a read depends
    on how soon the kernel hands the pane's input on, which a loaded machine
    delays."""
    pane = Pane(folder, env)
    rc_file = os.path.join(pane.control, "rc.txt")
    err_file = os.path.join(pane.control, "stderr.txt")
    quiet = "stty -echo; " if keys else ""
    try:
        pane.start("%s%s 2>%s; echo $? > %s; exec sleep 600" % (quiet, command, err_file, rc_file))
        if keys:
            if not wait_for(lambda: pane.raw() or os.path.exists(rc_file), timeout):
                return Run(124, pane.screen(), "no key read began within %d seconds" % timeout)
            pane.send(list(keys))
        if not wait_for(lambda: os.path.exists(rc_file) and os.path.getsize(rc_file) > 0, timeout):
            return Run(124, pane.screen(), "not ended within %d seconds" % timeout)
        # The pane may still be drawing the last output: wait until it is still.
        shown = pane.screen()
        for _ in range(50):
            time.sleep(0.05)
            again = pane.screen()
            if again == shown:
                break
            shown = again
        with open(rc_file) as f:
            code = int(f.read().strip() or "1")
        with open(err_file, "rb") as f:
            errors = text_of(f.read())
        return Run(code, shown, errors)
    finally:
        pane.stop()


def matches(expected, actual):
    """Whether the actual text is the expected one, line for line, trailing
    blanks aside. In the expected text "..." within a line stands for any text
    of that line, and a line that is only "..." for any number of lines."""
    want = [line.rstrip() for line in expected.rstrip("\n").split("\n")] if expected.strip() else []
    got = [line.rstrip() for line in actual.rstrip("\n").split("\n")] if actual.strip() else []

    def line_fits(pattern, line):
        if "..." not in pattern:
            return pattern == line
        regex = ".*".join(re.escape(piece) for piece in pattern.split("..."))
        return re.fullmatch(regex, line, re.DOTALL) is not None

    def fit(i, j):
        if i == len(want):
            return j == len(got)
        if want[i] == "...":
            return any(fit(i + 1, k) for k in range(j, len(got) + 1))
        return j < len(got) and line_fits(want[i], got[j]) and fit(i + 1, j + 1)

    return fit(0, 0)


def remove_folder(folder):
    shutil.rmtree(folder, ignore_errors=True)
