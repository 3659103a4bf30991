#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs every example of docs/reference.md with regina against the built module
and compares what it prints with the output the page shows.

An example is a fenced block whose info string is "rexx example", followed by
words that say how it runs:
  whole      the block is run as it stands (else the two lines that load the
             library come first, as the page says);
  terminal   it runs in a tmux pane of 24 rows and 80 columns, and its output
             is what the pane shows when it has ended;
  keys=K,..  tmux key names typed, all at once, when it first waits for a key.
The next fenced block, "text output", is what it must print ("..." as in
doclib.matches). Usage: reference_examples.py LIBDIR REFERENCE [NAME ...],
where a NAME picks the examples whose title holds it.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doclib  # noqa: E402

LOAD = "call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'\ncall SysLoadFuncs\n"
FENCE = re.compile(r"^```(.*)$")


class Example:
    def __init__(self, title, line, words, code):
        self.title = title
        self.line = line
        self.words = words
        self.code = code
        self.output = None

    def option(self, name):
        for word in self.words:
            if word == name:
                return ""
            if word.startswith(name + "="):
                return word[len(name) + 1:]
        return None


def read_examples(path):
    """The examples of the page in order, each with the output that follows it.
    Every function's section (a heading "### SysName") must hold one at least."""
    examples = []
    functions = []
    title = ""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        heading = re.match(r"^#{1,6}\s+(.*)$", lines[i])
        if heading:
            title = heading.group(1).strip()
            if lines[i].startswith("### Sys"):
                functions.append(title)
        fence = FENCE.match(lines[i])
        if not fence:
            i += 1
            continue
        words = fence.group(1).split()
        start = i
        i += 1
        body = []
        while i < len(lines) and lines[i] != "```":
            body.append(lines[i])
            i += 1
        if i == len(lines):
            raise SystemExit("%s:%d: a fenced block that never ends" % (path, start + 1))
        i += 1
        text = "\n".join(body) + "\n"
        if words[:2] == ["rexx", "example"]:
            if examples and examples[-1].output is None:
                raise SystemExit("%s:%d: an example without its output" % (path, examples[-1].line))
            examples.append(Example(title, start + 1, words[2:], text))
        elif words[:2] == ["text", "output"]:
            if not examples or examples[-1].output is not None:
                raise SystemExit("%s:%d: an output without its example" % (path, start + 1))
            examples[-1].output = text
        elif examples and examples[-1].output is None:
            raise SystemExit("%s:%d: the example of line %d needs its output next" %
                             (path, start + 1, examples[-1].line))
    if examples and examples[-1].output is None:
        raise SystemExit("%s:%d: an example without its output" % (path, examples[-1].line))
    without = [f for f in functions if not any(e.title == f for e in examples)]
    if without:
        raise SystemExit("%s: no example for %s" % (path, " ".join(without)))
    return examples


def run_example(example, libdir):
    folder = doclib.make_folder("doc")
    try:
        script = os.path.join(folder, "example.rexx")
        with open(script, "w", encoding="utf-8") as f:
            f.write(example.code if example.option("whole") is not None else LOAD + example.code)
        env = doclib.environment(folder, libdir)
        if example.option("terminal") is not None:
            keys = example.option("keys")
            keys = keys.split(",") if keys else ()
            run = doclib.run_in_pane("regina ./example.rexx", folder, env, keys)
        else:
            run = doclib.run_plain(["regina", "./example.rexx"], folder, env)
        problems = []
        if run.code != 0:
            problems.append("exit code %d" % run.code)
        if run.errors.strip():
            problems.append("stderr:\n" + run.errors)
        if not doclib.matches(example.output, run.output):
            problems.append("expected:\n%sgot:\n%s" % (example.output, run.output))
        return problems
    finally:
        doclib.remove_folder(folder)


def main():
    if len(sys.argv) < 3:
        raise SystemExit("usage: reference_examples.py LIBDIR REFERENCE [NAME ...]")
    libdir = os.path.abspath(sys.argv[1])
    examples = read_examples(sys.argv[2])
    picked = [e for e in examples if not sys.argv[3:] or any(n in e.title for n in sys.argv[3:])]
    if not picked:
        raise SystemExit("no examples found")
    failed = 0
    for example in picked:
        problems = run_example(example, libdir)
        name = "%s (line %d)" % (example.title, example.line)
        if problems:
            failed += 1
            print("FAIL", name)
            for problem in problems:
                print("    " + problem.replace("\n", "\n    "))
        else:
            print("ok  ", name)
    print("%d examples, %d failed" % (len(picked), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
