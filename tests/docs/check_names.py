#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The README's function table and docs/reference.md describe the same 31
functions, under the same names, and those are the functions the library
registers (src/frame/entries.h; REXX names are the same in any case, and the
table registers SysCurPos as "SysCurpos"). Every function's section of the
reference gives its call, its result and what it does on Linux. The README
links the reference.
Usage: check_names.py SOURCE_DIR
"""

import os
import re
import sys


def registered(source):
    with open(os.path.join(source, "src/frame/entries.h")) as f:
        return re.findall(r'ENTRY\("(\w+)"', f.read())


def readme_table(source):
    """The names in the first column of the README's table of functions."""
    with open(os.path.join(source, "README.md")) as f:
        text = f.read()
    section = re.search(r"^## Functions\n(.*?)(?=^## )", text, re.M | re.S)
    if not section:
        raise SystemExit("README.md: no section 'Functions'")
    return text, re.findall(r"^\| `(\w+)\(", section.group(1), re.M)


def reference_headings(source):
    """The names of the reference's function headings."""
    with open(os.path.join(source, "docs/reference.md")) as f:
        return re.findall(r"^### (Sys\w+)\s*$", f.read(), re.M)


def incomplete_sections(source):
    """The functions whose section lacks its call, its result or what it does on Linux."""
    with open(os.path.join(source, "docs/reference.md")) as f:
        text = f.read()
    lacking = []
    for section in re.split(r"^### ", text, flags=re.M)[1:]:
        body = re.split(r"^## ", section, flags=re.M)[0]
        missing = [part for part in ("**Call", "**Result", "**On Linux:**") if part not in body]
        if missing:
            lacking.append("%s (%s)" % (section.split("\n", 1)[0], ", ".join(missing)))
    return lacking


def duplicates(names):
    seen, twice = set(), []
    for name in names:
        if name.lower() in seen:
            twice.append(name)
        seen.add(name.lower())
    return twice


def main():
    source = sys.argv[1]
    library = registered(source)
    readme_text, readme = readme_table(source)
    reference = reference_headings(source)
    problems = []
    if len(library) != 31:
        problems.append("entries.h lists %d functions, not 31" % len(library))
    for label, names in (("README.md", readme), ("docs/reference.md", reference)):
        if duplicates(names):
            problems.append("%s lists twice: %s" % (label, " ".join(duplicates(names))))
        wanted = {n.lower() for n in library}
        got = {n.lower() for n in names}
        if wanted - got:
            problems.append("%s lacks: %s" % (label, " ".join(sorted(n for n in library if n.lower() in wanted - got))))
        if got - wanted:
            problems.append("%s names what the library lacks: %s" %
                            (label, " ".join(sorted(n for n in names if n.lower() in got - wanted))))
    if sorted(readme) != sorted(reference):
        problems.append("README.md and docs/reference.md spell names differently: %s" %
                        " ".join(sorted(set(readme) ^ set(reference))))
    if incomplete_sections(source):
        problems.append("docs/reference.md: sections without their parts: " + "; ".join(incomplete_sections(source)))
    if "(docs/reference.md)" not in readme_text:
        problems.append("README.md does not link docs/reference.md")
    for problem in problems:
        print(problem)
    if not problems:
        print("README.md and docs/reference.md both list the library's %d functions" % len(library))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
