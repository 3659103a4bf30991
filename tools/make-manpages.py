#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the manual pages from docs/reference.md with pandoc: the overview
vormelak(7) and one page per function in section 3rexx.

A function's section of the reference ("### SysName") opens with its summary
in italics, the page's NAME line, and is made of labelled parts, each running
to the next label: **Call:** (or **Call forms:** and its table), the text
that follows it, **Result:**, **Errors:**, **Examples:**, **On Linux:** and
**See also:**. They become SYNOPSIS, DESCRIPTION, RETURN VALUE, ERRORS,
EXAMPLES, the subsection "On Linux" of DESCRIPTION and SEE ALSO; the text
before a chapter's first function (subsections "### Title" included) goes
into each of its pages too. The
overview is the reference with each function's section given way to its
summary, under a SYNOPSIS taken from the first code block of the Loading
chapter. Links become their text, or the page they lead to. The footer shows
the version (CMakeLists.txt) and the date of the newest release
(CHANGELOG.md), so the same sources always give the same pages.

Usage: make-manpages.py PANDOC SOURCE-DIR OUTPUT-DIR
"""

import os
import re
import subprocess
import sys

SECTION = "3rexx"
HEADER = "VORMELAK"
LABELS = {
    "Call": "call",
    "Call forms": "call",
    "Result": "result",
    "Errors": "errors",
    "Examples": "examples",
    "On Linux": "linux",
    "See also": "seealso",
}
LABEL = re.compile(r"^\*\*(%s):\*\*\s*" % "|".join(re.escape(k) for k in LABELS))
LINK = re.compile(r"\[([^]]*)\]\(([^)]*)\)")


class Fault(Exception):
    pass


def blocks_of(lines):
    """The blocks of a text: each fenced code block whole, else each run of
    lines up to a blank one."""
    blocks, current, fenced = [], [], False
    for line in lines:
        if fenced:
            current.append(line)
            if line == "```":
                blocks.append(current)
                current, fenced = [], False
        elif line.startswith("```"):
            if current:
                blocks.append(current)
            current, fenced = [line], True
        elif line.strip() == "":
            if current:
                blocks.append(current)
            current = []
        else:
            current.append(line)
    if fenced:
        raise Fault("a fenced block that never ends: " + current[0])
    if current:
        blocks.append(current)
    return blocks


class Function:
    def __init__(self, name, chapter):
        self.name = name
        self.chapter = chapter
        self.summary = ""
        self.parts = {part: [] for part in set(LABELS.values()) | {"description"}}
        self.calls = []


class Chapter:
    def __init__(self, title):
        self.title = title
        self.intro = []
        self.functions = []


def read_reference(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if not lines[0].startswith("# "):
        raise Fault("the reference does not open with its title")
    intro, chapters, body = [], [], []
    target = intro
    for line in lines[1:]:
        if line.startswith("## "):
            chapters.append(Chapter(line[3:].strip()))
            target = chapters[-1].intro
            continue
        if line.startswith("### "):
            name = line[4:].strip()
            if not re.fullmatch(r"Sys\w+", name):
                # A subsection of a chapter's own text, before its functions.
                if not chapters or chapters[-1].functions:
                    raise Fault("the subsection %s stands among functions: move it before them" % name)
                target.append(line)
                continue
            chapters[-1].functions.append((name, []))
            target = chapters[-1].functions[-1][1]
            continue
        target.append(line)
    functions = []
    for chapter in chapters:
        kept = []
        for name, text in chapter.functions:
            kept.append(read_function(name, chapter, blocks_of(text)))
        chapter.functions = kept
        chapter.intro = blocks_of(chapter.intro)
        functions += kept
    return blocks_of(intro), chapters, functions


def read_function(name, chapter, blocks):
    function = Function(name, chapter)
    if not blocks or not re.fullmatch(r"\*[^*].*[^*]\*", " ".join(blocks[0])):
        raise Fault("%s: no summary in italics under its heading" % name)
    summary = " ".join(blocks[0])[1:-1].rstrip(".")
    function.summary = summary[0].lower() + summary[1:] if not summary[1:2].isupper() else summary
    part = None
    for block in blocks[1:]:
        label = LABEL.match(block[0])
        if label:
            part = LABELS[label.group(1)]
            if function.parts[part]:
                raise Fault("%s: **%s:** twice" % (name, label.group(1)))
            first = block[0][label.end():]
            rest = [first[:1].upper() + first[1:]] + block[1:]
            block = rest if rest[0].strip() or len(rest) > 1 else []
            if block and not block[0].strip():
                block = block[1:]
        elif part is None:
            raise Fault("%s: text before its **Call:**" % name)
        elif part == "call" and function.parts["call"]:
            part = "description"
        if block:
            if block[0].startswith("```rexx example") and part != "examples":
                raise Fault("%s: an example outside its **Examples:**" % name)
            function.parts[part].append(block)
    call = function.parts["call"]
    if call and call[0][0].startswith("|"):
        function.calls = [re.match(r"\|\s*`([^`]*)`", row).group(1) for row in call[0][2:]]
        function.parts["description"].insert(0, call[0])
    elif call:
        function.calls = re.findall(r"`([^`]*)`", " ".join(call[0]))
    for needed in ("call", "result", "errors", "examples", "linux", "seealso"):
        if needed != "call" and not function.parts[needed] or needed == "call" and not function.calls:
            raise Fault("%s: no %s part" % (name, needed))
    return function


def anchor(title):
    """The anchor a heading gets, as links in the reference name it."""
    return re.sub(r"[^a-z0-9 -]", "", title.lower()).replace(" ", "-")


class Linker:
    """Turns the reference's links into the text a manual page can show."""

    def __init__(self, functions, chapters, overview):
        self.functions = {anchor(f.name): f.name for f in functions}
        self.chapters = {anchor(c.title): c.title for c in chapters if not c.functions}
        self.overview = overview

    def __call__(self, text):
        def one(match):
            shown, target = match.group(1), match.group(2)
            if target.startswith("#"):
                name = self.functions.get(target[1:])
                if name:
                    page = "**%s**(%s)" % (name, SECTION)
                    return page if shown.lower() == name.lower() else "%s (%s)" % (shown, page)
                title = self.chapters.get(target[1:])
                if title:
                    return title.upper() if self.overview else "%s in **vormelak**(7)" % title.upper()
            return shown

        return LINK.sub(one, text)


def markdown_of(blocks, link):
    """The blocks as pandoc's markdown: examples as plain code, each output
    marked as such."""
    out = []
    terminal = False
    for block in blocks:
        first = block[0]
        if first.startswith("```rexx example"):
            terminal = "terminal" in first.split()
            block = ["```rexx"] + block[1:]
        elif first.startswith("```text output"):
            out.append("The terminal then shows:" if terminal else "It prints:")
            block = ["```"] + block[1:]
        elif first.startswith("```"):
            block = [first.split()[0] if first != "```" else first] + block[1:]
        else:
            block = [link(line) for line in block]
        out.append("\n".join(block))
    return "\n\n".join(out) + "\n"


def function_page(function, linker):
    link = linker
    calls = "\n".join(function.calls)
    load = ["call RxFuncAdd 'SysLoadFuncs', 'vormelak', 'SysLoadFuncs'", "call SysLoadFuncs"]
    if function.name == "SysLoadFuncs":
        load = load[:1]
    calls = "\n".join(load) + "\n\n" + calls
    text = "# NAME\n\n%s - %s\n\n" % (function.name, function.summary)
    text += "# SYNOPSIS\n\n```\n%s\n```\n\n" % calls
    text += "# DESCRIPTION\n\n" + markdown_of(function.parts["description"], link) + "\n"
    text += "## On Linux\n\n" + markdown_of(function.parts["linux"], link) + "\n"
    if function.chapter.intro:
        text += "## %s\n\n" % function.chapter.title + markdown_of(function.chapter.intro, link) + "\n"
    text += "# RETURN VALUE\n\n" + markdown_of(function.parts["result"], link) + "\n"
    text += "# ERRORS\n\n" + markdown_of(function.parts["errors"], link) + "\n"
    text += "# EXAMPLES\n\n"
    whole = all("whole" in block[0].split() for block in function.parts["examples"]
                if block[0].startswith("```rexx example"))
    if not whole:
        text += "Each example runs after the two lines of SYNOPSIS that load the library. "
    text += "In what an example prints, `...` stands for what differs from machine to machine.\n\n"
    text += markdown_of(function.parts["examples"], link) + "\n"
    see = markdown_of(function.parts["seealso"], link).strip().rstrip(".")
    text += "# SEE ALSO\n\n%s, **vormelak**(7), **regina**(1)\n" % see
    return text


def overview_page(intro, chapters, functions, linker):
    loading = next((c for c in chapters if any(f.name == "SysLoadFuncs" for f in c.functions)), None)
    code = next((b for b in (loading.intro if loading else []) if b[0].startswith("```")), None)
    if code is None:
        raise Fault("the Loading chapter shows no code block for the SYNOPSIS")
    text = "# NAME\n\nvormelak - external functions for REXX scripts on Linux\n\n"
    text += "# SYNOPSIS\n\n```\n%s\n```\n\n" % "\n".join(code[1:-1])
    text += "# DESCRIPTION\n\n" + markdown_of(intro, linker) + "\n"
    listed = False
    for chapter in chapters:
        if chapter.functions:
            if not listed:
                text += "# FUNCTIONS\n\n"
                listed = True
            text += "## %s\n\n" % chapter.title
            if chapter.intro:
                text += markdown_of(chapter.intro, linker) + "\n"
            text += "".join("- **%s**(%s): %s.\n" % (f.name, SECTION, f.summary) for f in chapter.functions) + "\n"
        else:
            body = markdown_of(chapter.intro, linker)
            if chapter.title == "See also":
                body += "\nThe pages of the functions: %s.\n" % ", ".join(
                    "**%s**(%s)" % (f.name, SECTION) for f in functions)
            text += "# %s\n\n" % chapter.title.upper() + body + "\n"
    return text


def render(pandoc, markdown, title, section, version, date, output):
    done = subprocess.run(
        [pandoc, "-f", "markdown-smart", "-t", "man", "-s", "--columns=64",
         "-M", "title=" + title, "-M", "section=" + section, "-M", "date=" + date,
         "-M", "footer=vormelak " + version, "-M", "header=" + HEADER],
        input=markdown.encode("utf-8"), capture_output=True)
    if done.returncode != 0:
        raise Fault("pandoc failed on %s: %s" % (title, done.stderr.decode(errors="replace")))
    page = done.stdout.decode("utf-8")
    # pandoc gives a table 70 ens whatever the page's width: cut that to 60,
    # which fits an 80-column terminal with the indent and the gaps between
    # columns, and set table text flush left, as its narrow columns cannot be
    # justified.
    page = re.sub(r"lw\(([0-9.]+)n\)", lambda m: "lw(%.1fn)" % (float(m.group(1)) * 60 / 70), page)
    page = re.sub(r"^\.TS$", ".ad l\n.TS", page, flags=re.M)
    page = re.sub(r"^\.TE$", ".TE\n.ad b", page, flags=re.M)
    # No word is split at the line's end: most are names of functions, keys
    # and files, which a hyphen would make into other names.
    page = re.sub(r"^\.hy$", ".nh", page, flags=re.M)
    with open(output, "w", encoding="utf-8") as f:
        f.write(page)


def main():
    if len(sys.argv) != 4:
        raise SystemExit("usage: make-manpages.py PANDOC SOURCE-DIR OUTPUT-DIR")
    pandoc, source, output = sys.argv[1:]
    with open(os.path.join(source, "CMakeLists.txt")) as f:
        version = re.search(r"^project\(vormelak VERSION ([0-9.]+)", f.read(), re.M)
    with open(os.path.join(source, "CHANGELOG.md")) as f:
        date = re.search(r"^## \[[0-9][0-9.]*\] - ([0-9-]+)", f.read(), re.M)
    if not version or not date:
        raise SystemExit("no version or release date found in " + source)
    version, date = version.group(1), date.group(1)
    try:
        intro, chapters, functions = read_reference(os.path.join(source, "docs", "reference.md"))
        with open(os.path.join(source, "src", "frame", "entries.h")) as f:
            registered = re.findall(r'ENTRY\("(\w+)"', f.read())
        described = sorted(f.name.lower() for f in functions)
        if described != sorted(n.lower() for n in registered):
            raise Fault("the reference's functions are not those of src/frame/entries.h")
        os.makedirs(output, exist_ok=True)
        pages = {"vormelak.7"}
        render(pandoc, overview_page(intro, chapters, functions, Linker(functions, chapters, True)),
               "VORMELAK", "7", version, date, os.path.join(output, "vormelak.7"))
        for function in functions:
            page = "%s.%s" % (function.name, SECTION)
            pages.add(page)
            render(pandoc, function_page(function, Linker(functions, chapters, False)),
                   function.name, SECTION, version, date, os.path.join(output, page))
    except Fault as fault:
        raise SystemExit("docs/reference.md: %s" % fault)
    # A page whose function went from the reference goes too.
    for name in os.listdir(output):
        if name not in pages and re.search(r"\.(7|%s)$" % SECTION, name):
            os.remove(os.path.join(output, name))


if __name__ == "__main__":
    main()
