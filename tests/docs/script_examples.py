#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the scripts of examples/ with regina against the built module, each on
a fixture of its own, and compares what they print and leave with what find,
grep and sqlite3 give for the same fixture, or with a kept transcript
(tests/docs/transcripts, "..." as in doclib.matches).
Usage: script_examples.py LIBDIR EXAMPLES_DIR NAME, NAME one of the tests below.
"""

import filecmp
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doclib  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TRANSCRIPTS = os.path.join(HERE, "transcripts")


class Failure(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failure(what)


def same(expected, actual, what):
    if expected != actual:
        raise Failure("%s:\nexpected:\n%s\ngot:\n%s" % (what, show(expected), show(actual)))


def show(value):
    return "\n".join(value) if isinstance(value, list) else str(value)


def transcript(name):
    with open(os.path.join(TRANSCRIPTS, name), encoding="utf-8") as f:
        return f.read()


def fits_transcript(name, actual, what):
    expected = transcript(name)
    if not doclib.matches(expected, actual):
        raise Failure("%s:\nexpected (%s):\n%s\ngot:\n%s" % (what, name, expected, actual))


def lines_of(text):
    return text.rstrip("\n").split("\n") if text.strip() else []


def command_lines(command, cwd, env):
    done = subprocess.run(command, cwd=cwd, env=env, capture_output=True, timeout=120)
    if done.returncode != 0:
        raise Failure("%s failed: %s" % (" ".join(command), doclib.text_of(done.stderr)))
    return lines_of(doclib.text_of(done.stdout))


def write(path, data, when=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
    if when:
        stamp = time.mktime(time.strptime(when, "%Y-%m-%d %H:%M"))
        os.utime(path, (stamp, stamp))


class Context:
    def __init__(self, libdir, examples):
        self.libdir = libdir
        self.examples = examples
        self.folder = doclib.make_folder("example")
        self.env = doclib.environment(self.folder, libdir)

    def script(self, name):
        return os.path.join(self.examples, name)

    def run(self, name, *args, cwd=None, code=0):
        run = doclib.run_plain(["regina", self.script(name)] + list(args), cwd or self.folder, self.env)
        expect(run.errors.strip() == "", "%s %s wrote to stderr:\n%s" % (name, " ".join(args), run.errors))
        expect(run.code == code, "%s %s exits %d, not %d:\n%s" % (name, " ".join(args), run.code, code, run.output))
        return run.output


def test_treesize(c):
    tree = os.path.join(c.folder, "tree")
    write(os.path.join(tree, "notes.txt"), "Buy milk\nCall Ann\n", "2024-03-07 21:05")
    write(os.path.join(tree, "a b", "with blank.txt"), "x", "1999-12-31 23:59")
    write(os.path.join(tree, "src", "deep", "er", "data.bin"), os.urandom(70000), "2010-06-15 08:30")
    write(os.path.join(tree, ".hidden"), "h\n")
    os.makedirs(os.path.join(tree, "empty"))
    # A sparse file of 12,345,678,901 bytes: the size column widens, the total stays exact.
    with open(os.path.join(tree, "src", "sparse.img"), "wb") as f:
        f.truncate(12345678901)

    found = command_lines(["find", tree, "-type", "f", "-printf", "%s|%TY-%Tm-%Td %TH:%TM|%P\n"], c.folder, c.env)
    rows, total = [], 0
    for line in found:
        size, written, name = line.split("|", 2)
        rows.append("%12s  %s  %s" % (size, written, name))
        total += int(size)

    for args, cwd in ((["tree"], c.folder), ([tree], c.folder), ([], tree)):
        got = lines_of(c.run("treesize.rexx", *args, cwd=cwd))
        same("        Size  Written           File", got[0], "the header")
        same(sorted(rows), sorted(got[1:-1]), "the rows, as find gives them")
        same("%12d  bytes in %d files" % (total, len(rows)), got[-1], "the total")

    got = c.run("treesize.rexx", "no-such-folder", code=1)
    same("treesize: there is no folder no-such-folder\n", got, "a missing folder")


def test_backup(c):
    source = os.path.join(c.folder, "work")
    backup = os.path.join(c.folder, "backup")
    write(os.path.join(source, "notes.txt"), "Buy milk\n")
    write(os.path.join(source, "empty.txt"), "")
    write(os.path.join(source, "reports", "2024", "march.txt"), "figures\n")
    write(os.path.join(source, "reports", "big file.bin"), os.urandom(300000))

    def listed(output):
        return sorted(line[2:] for line in lines_of(output) if line.startswith("  "))

    def changed_since(stamp):
        return sorted(command_lines(["find", "work", "-type", "f", "-newer", stamp, "-printf", "%P\n"], c.folder,
                                    c.env))

    def same_trees():
        compared = filecmp.dircmp(source, backup)
        expect(not compared.left_only and not compared.diff_files,
               "the backup differs: %s %s" % (compared.left_only, compared.diff_files))
        for name in command_lines(["find", "work", "-type", "f", "-printf", "%P\n"], c.folder, c.env):
            expect(filecmp.cmp(os.path.join(source, name), os.path.join(backup, name), shallow=False),
                   "the copy of %s differs" % name)

    write(os.path.join(c.folder, "before"), "")
    os.utime(os.path.join(c.folder, "before"), (0, 0))
    out = c.run("backup.rexx", "work", "backup")
    same(changed_since("before"), listed(out), "the first backup copies every file")
    same("Copied 4 of 4 changed files.", lines_of(out)[-1], "its summary")
    same_trees()

    out = c.run("backup.rexx", "work", "backup")
    same([], listed(out), "a second backup copies nothing")

    # Written after the last backup: two changed, one new.
    time.sleep(0.05)
    write(os.path.join(c.folder, "stamp"), "")
    time.sleep(0.05)
    write(os.path.join(source, "notes.txt"), "Buy milk\nand bread\n")
    write(os.path.join(source, "reports", "2024", "april.txt"), "more figures\n")
    with open(os.path.join(source, "reports", "big file.bin"), "ab") as f:
        f.write(b"appended")
    out = c.run("backup.rexx", "work", "backup")
    same(changed_since("stamp"), listed(out), "the files find -newer finds")
    same_trees()

    # A copy that fails leaves A set, so the next run copies the file.
    write(os.path.join(source, "late.txt"), "late\n")
    os.makedirs(os.path.join(backup, "late.txt"))
    out = c.run("backup.rexx", "work", "backup", code=1)
    same(["FAILED late.txt"], listed(out), "a failed copy")
    os.rmdir(os.path.join(backup, "late.txt"))
    out = c.run("backup.rexx", "work", "backup")
    same(["late.txt"], listed(out), "the failed copy is made by the next run")
    same_trees()

    # A backup folder inside the folder is refused before anything is copied.
    out = c.run("backup.rexx", "work", "work/reports/copy", code=2)
    same(["backup: the backup folder must not lie inside %s/" % source], lines_of(out), "a backup inside")
    expect(not os.path.exists(os.path.join(source, "reports", "copy")), "the refused backup folder stays")


def test_logsearch(c):
    logs = os.path.join(c.folder, "logs")
    write(os.path.join(logs, "app.log"),
          "start\nERROR disk full\nok\nTimeout waiting for db\nerror and TIMEOUT both\n  indented error  \n")
    write(os.path.join(logs, "quiet.log"), "fine\nall good\n")
    write(os.path.join(logs, "web.log"), "GET /\nGET /error.html\ntime out\nTiMeOuT!\n" * 3)
    write(os.path.join(logs, "notes.txt"), "error in a file that is no log\n")
    files = sorted(os.path.join(logs, n) for n in os.listdir(logs) if n.endswith(".log"))
    grep_env = dict(c.env, LC_ALL="C")

    for words in (["error", "timeout"], ["TIMEOUT"], ["disk", "db", "get"]):
        wanted = command_lines(["grep", "-H", "-n", "-i", "-F"] + [a for w in words for a in ("-e", w)] + files,
                               c.folder, grep_env)
        got = lines_of(c.run("logsearch.rexx", "logs/*.log", *words))
        same(wanted, got, "logsearch %s, as grep gives it" % " ".join(words))
    same("", c.run("logsearch.rexx", "logs/*.log", "nowhere", code=1), "no line found")


def test_settings(c):
    profile = os.path.join(c.env["XDG_CONFIG_HOME"], "vormelak", "user.ini")
    query = ("SELECT CAST(key AS TEXT), CAST(value AS TEXT) FROM keys "
             "WHERE app = CAST('SettingsExample' AS BLOB) ORDER BY rowid")
    session = []
    for args in ([], ["set", "Colour", "green"], ["set", "Editor", "vim -y"], [], ["set", "Shape", "round"],
                 ["list"], ["reset"], [], ["list"]):
        code = 2 if args[:2] == ["set", "Shape"] else 0
        out = c.run("settings.rexx", *args, code=code)
        session.append("$ settings.rexx %s" % " ".join(args))
        session.extend(lines_of(out))
        if args == ["list"]:
            same(command_lines(["sqlite3", "-separator", "=", profile, query], c.folder, c.env), lines_of(out),
                 "list, as sqlite3 reads the profile")
    fits_transcript("settings.txt", "\n".join(session) + "\n", "the session")


def test_menu(c):
    for name in ("a.txt", "b.txt", "c.txt"):
        write(os.path.join(c.folder, name), "x\n")
    keys = ["Down", "Enter", "Up", "Enter", "End", "Up", "x", "Escape"]
    run = doclib.run_in_pane("regina " + c.script("menu.rexx"), c.folder, c.env, keys)
    expect(run.code == 0 and not run.errors.strip(), "menu.rexx: exit %d, stderr %s" % (run.code, run.errors))
    fits_transcript("menu.txt", run.output, "the screen after Down Enter Up Enter End Up x Escape")

    # Enter on the last item ends the menu, the cursor shown again.
    run = doclib.run_in_pane("regina " + c.script("menu.rexx"), c.folder, c.env, ["End", "Enter"])
    expect(run.code == 0 and run.output.rstrip().endswith("The menu has ended."), "End Enter:\n" + run.output)

    # Without a terminal the menu ends at once instead of waiting.
    out = c.run("menu.rexx")
    expect(out.rstrip().endswith("The menu has ended."), "without a terminal:\n" + out)


def test_keys(c):
    keys = ["a", "Up", "F1", "S-F5", "C-Left", "M-x", "Enter", "C-b", "Escape"]
    run = doclib.run_in_pane("regina " + c.script("keys.rexx"), c.folder, c.env, keys)
    expect(run.code == 0 and not run.errors.strip(), "keys.rexx: exit %d, stderr %s" % (run.code, run.errors))
    fits_transcript("keys.txt", run.output, "the screen after " + " ".join(keys))


def test_launcher(c):
    entries = [os.path.join(c.env["XDG_DATA_HOME"], "applications", "VORMELAK_TOUR.desktop"),
               os.path.join(c.env["HOME"], "Desktop", "VORMELAK_TOUR_DESKTOP.desktop")]
    out = c.run("launcher.rexx", "install")
    same(["In the application menu: installed", "On the desktop: installed"], lines_of(out), "install")
    out = c.run("launcher.rexx", "install")
    same(["In the application menu: installed", "On the desktop: installed"], lines_of(out), "install again")
    texts = []
    for entry in entries:
        expect(os.path.isfile(entry), "no launcher " + entry)
        command_lines(["desktop-file-validate", entry], c.folder, c.env)
        with open(entry) as f:
            texts.append(f.read())
    fits_transcript("launcher.txt", "".join(texts), "the launchers")
    expect(c.script("tour.rexx") in texts[0], "the launcher runs the tour beside it")

    out = c.run("launcher.rexx", "remove")
    same(["From the application menu: removed", "From the desktop: removed"], lines_of(out), "remove")
    expect(not any(os.path.exists(e) for e in entries), "a launcher stays after remove")
    # The index keeps the folders' times (lines "#folder ..."), no object line.
    with open(os.path.join(c.env["XDG_DATA_HOME"], "vormelak", "objects")) as f:
        same([], [line for line in f.read().splitlines() if not line.startswith("#folder ")],
             "the identifiers are forgotten")
    out = c.run("launcher.rexx", "remove")
    same(["From the application menu: none", "From the desktop: none"], lines_of(out), "remove again")

    # A script of one's own, with characters the setup string must escape.
    mine = os.path.join(c.folder, "my scripts;1", "jobs,all.rexx")
    write(mine, "say 'hello'\n")
    c.run("launcher.rexx", "install", "my scripts;1/jobs,all.rexx")
    with open(entries[0]) as f:
        expect('Exec=regina "%s"\n' % mine in f.read(), "the Exec line of " + mine)
    same("launcher: there is no such script\n", c.run("launcher.rexx", "install", "missing.rexx", code=1),
         "a missing script")


def test_tour(c):
    # The tour calls every function but SysGetKey, which waits for a key.
    with open(c.script("tour.rexx")) as f:
        code = re.sub(r"/\*.*?\*/", "", f.read(), flags=re.S)
    with open(os.path.join(c.examples, "..", "src", "frame", "entries.h")) as f:
        names = re.findall(r'ENTRY\("(\w+)"', f.read())
    uncalled = [n for n in names if n != "SysGetKey" and
                not re.search(r"\b%s\s*\(|\bcall\s+%s\b" % (n, n), code, re.I)]
    expect(len(names) == 31 and not uncalled, "the tour does not call: " + " ".join(uncalled))

    out = c.run("tour.rexx", cwd=c.examples)
    fits_transcript("tour.txt", out, "the tour without a terminal")
    expect(not re.search(r"^SYS|SOURCES\.1|CLASSES\.", out, re.M), "an unset variable in the tour")
    # It opens with the version of the library it loaded, the project's own.
    with open(os.path.join(c.examples, "..", "CMakeLists.txt")) as f:
        version = re.search(r"^project\(vormelak VERSION ([0-9.]+)", f.read(), re.M).group(1)
    first = "VORMELAK %s loaded from %s; " % (version, os.path.join(c.libdir, "libvormelak.so"))
    expect(out.startswith(first), "the tour's first line is not %r...:\n%s" % (first, out))
    expect("left out" not in out, "the tour leaves something out with every tool installed:\n" + out)

    # Without the optional tools it says so once and runs on quietly, under
    # the machine's /bin/sh and under bash (where a mount namespace can lend
    # bash to /bin/sh): regina traces every command that fails, on stderr.
    bare = os.path.join(c.folder, "bin")
    os.mkdir(bare)
    for folder in c.env["PATH"].split(":"):
        for name in os.listdir(folder) if os.path.isdir(folder) else ():
            if name not in ("getfattr", "desktop-file-validate") and not os.path.lexists(os.path.join(bare, name)):
                os.symlink(os.path.join(folder, name), os.path.join(bare, name))
    env = dict(c.env, PATH=bare)
    skipped = ("Not installed, so left out: getfattr (package attr) showing an attribute, "
               "desktop-file-validate (package desktop-file-utils) checking a launcher.")
    runs = [("sh", ["regina", "./tour.rexx"])]
    # Root makes the mount namespace alone; anyone else in a user namespace of
    # their own, which a chroot does not allow.
    unshare = ["unshare", "-m"] if os.geteuid() == 0 else ["unshare", "-rm"]
    if shutil.which("unshare") and os.path.exists("/bin/bash") and subprocess.run(
            unshare + ["mount", "--bind", "/bin/bash", "/bin/sh"], capture_output=True).returncode == 0:
        runs.append(("bash", unshare + ["sh", "-c", "mount --bind /bin/bash /bin/sh && exec regina ./tour.rexx"]))
    else:
        print("skipped: the tour under bash as /bin/sh (no mount namespace to lend bash to /bin/sh)")
    for shell, command in runs:
        run = doclib.run_plain(command, c.examples, env)
        expect(run.code == 0 and run.errors.strip() == "",
               "the tour without its tools, %s as /bin/sh: exit %d, stderr:\n%s" % (shell, run.code, run.errors))
        same(skipped, lines_of(run.output)[1], "the tour's line of what it leaves out, %s as /bin/sh" % shell)
        expect(run.output.count("left out") == 1 and "+++" not in run.output and "accepts it" not in run.output
               and "user.Tour.Note=" not in run.output, "the tour without its tools:\n" + run.output)

    run = doclib.run_in_pane("regina ./tour.rexx", c.examples, c.env)
    expect(run.code == 0 and not run.errors.strip(), "the tour in a terminal: exit %d, %s" % (run.code, run.errors))
    expect("SysTextScreenRead of the line above the cursor" in run.output, "the tour reads the screen:\n" +
           run.output)
    expect(run.output.rstrip().endswith("VORMELAK dropped; the tour is over."), "the tour's end:\n" + run.output)


def test_readme(c):
    # The README's first script, saved and run as the README says, lists the
    # files of its folder as SysFileTree gives them; where the library cannot
    # be loaded it says so with RxFuncAdd's code and exits 1.
    with open(os.path.join(c.examples, "..", "README.md"), encoding="utf-8") as f:
        script = re.search(r"^```rexx\n(.*?)^```$", f.read(), re.M | re.S).group(1)
    expect(script.startswith("#!/usr/bin/env regina\n"), "the README's script does not start with its #! line")
    folder = os.path.join(c.folder, "mine")
    write(os.path.join(folder, "files.rexx"), script)
    write(os.path.join(folder, "notes.txt"), "Buy milk\n", "2024-03-07 21:05")
    os.chmod(os.path.join(folder, "files.rexx"), 0o755)
    wanted = [" 3/07/24   9:05p           9  A----  " + os.path.join(folder, "notes.txt")]
    for command in (["regina", "./files.rexx"], ["./files.rexx"]):
        run = doclib.run_plain(command, folder, c.env)
        expect(run.code == 0 and not run.errors.strip(), "%s: exit %d, %s" % (" ".join(command), run.code, run.errors))
        same(wanted, [line for line in lines_of(run.output) if "notes.txt" in line], " ".join(command))
    nowhere = os.path.join(c.folder, "empty")
    os.mkdir(nowhere)
    runs = []
    # An installed copy answers where the build's is taken away: then regina
    # cannot be shown without the library.
    probe = os.path.join(folder, "probe.rexx")
    write(probe, "say RxFuncAdd('SysLoadFuncs', 'vormelak', 'SysLoadFuncs')\n")
    if doclib.run_plain(["regina", probe], folder, dict(c.env, LD_LIBRARY_PATH=nowhere)).output.strip() == "40":
        runs.append(("regina", dict(c.env, LD_LIBRARY_PATH=nowhere), "40"))
    else:
        print("skipped: the README's script under regina without the library (a copy is installed on this machine)")
    if shutil.which("rexx"):
        runs.append(("rexx", c.env, "60"))
    for interpreter, env, code in runs:
        run = doclib.run_plain([interpreter, "./files.rexx"], folder, env)
        same((1, "VORMELAK not loaded (RxFuncAdd gave %s): see man vormelak\n" % code), (run.code, run.output),
             "the README's script under %s without the library" % interpreter)


TESTS = {name[5:]: test for name, test in globals().items() if name.startswith("test_")}


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in TESTS:
        raise SystemExit("usage: script_examples.py LIBDIR EXAMPLES_DIR {%s}" % "|".join(TESTS))
    c = Context(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    try:
        TESTS[sys.argv[3]](c)
    except Failure as failure:
        print("FAIL", sys.argv[3] + ":", failure)
        return 1
    finally:
        doclib.remove_folder(c.folder)
    print("ok  ", sys.argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main())
