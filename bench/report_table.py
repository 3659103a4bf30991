#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""report_table.py ROWS BENCH-DIR CONDITIONS: turns the rows the benchmark
scripts recorded (group, case, seconds, anchor, anchor seconds, goal and,
optionally, the anchor's cores; tab separated) into BENCH-DIR/report.tsv, the table between the report markers of
BENCH-DIR/README.md; report.gp draws the chart from report.tsv. Exits 1 when
a goal was missed."""
import os
import sys

BEGIN, END = "<!-- report: begin -->", "<!-- report: end -->"


def duration(seconds):
    if seconds >= 1:
        return f"{seconds:.3g} s"
    if seconds >= 1e-3:
        return f"{seconds * 1e3:.3g} ms"
    return f"{seconds * 1e6:.3g} µs"


def main():
    rows_file, bench, conditions = sys.argv[1:4]
    rows = []
    for line in open(rows_file, encoding="utf-8"):
        fields = line.rstrip("\n").split("\t")
        if len(fields) == 6:
            fields.append("1")
        if len(fields) != 7:
            continue
        group, case, ours, anchor, theirs, goal, cores = fields
        try:
            ours, theirs = float(ours), float(theirs)
        except ValueError:
            print(f"no time for: {group}: {case} against {anchor}", file=sys.stderr)
            continue
        goal = float(goal) if goal else None
        ratio = ours / theirs
        verdict = "" if goal is None else ("met" if ratio <= goal else "MISSED")
        rows.append((group, case, ours, anchor, theirs, ratio, goal, verdict, cores or "1"))

    with open(os.path.join(bench, "report.tsv"), "w", encoding="utf-8") as out:
        out.write("benchmark\tcase\tseconds\tanchor\tanchor seconds\tratio\tgoal\tverdict\n")
        for group, case, ours, anchor, theirs, ratio, goal, verdict, _ in rows:
            out.write(f"{group}\t{case}\t{ours:.6g}\t{anchor}\t{theirs:.6g}\t{ratio:.3f}\t"
                      f"{'' if goal is None else goal}\t{verdict}\n")

    table = [
        f"Measured {conditions}.",
        "",
        "| benchmark | case | time | anchor | anchor's time | cores (case / anchor) | ratio | goal | |",
        "|---|---|---|---|---|---|---|---|---|",
    ]
    for group, case, ours, anchor, theirs, ratio, goal, verdict, cores in rows:
        goal_text = "" if goal is None else f"≤ {goal:g}"
        mark = {"met": "met", "MISSED": "**missed**"}.get(verdict, "")
        name = case.replace("|", "\\|")
        table.append(f"| {group} | {name} | {duration(ours)} | {anchor} | {duration(theirs)} | 1 / {cores} "
                     f"| {ratio:.2f} | {goal_text} | {mark} |")
    readme = os.path.join(bench, "README.md")
    text = open(readme, encoding="utf-8").read()
    start, stop = text.find(BEGIN), text.find(END)
    if start < 0 or stop < start:
        sys.exit(f"{readme} has no report markers ({BEGIN} ... {END})")
    text = text[: start + len(BEGIN)] + "\n" + "\n".join(table) + "\n" + text[stop:]
    with open(readme, "w", encoding="utf-8") as out:
        out.write(text)

    missed = [row for row in rows if row[7] == "MISSED"]
    for group, case, ours, anchor, theirs, ratio, goal, verdict, _ in missed:
        print(f"goal missed: {group}: {case} is {ratio:.2f} x {anchor} (goal {goal:g})")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
