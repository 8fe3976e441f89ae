#!/usr/bin/env python3
"""Writes a generated old-project description for `qvhost convert`.

usage: make_description.py OUT.json FOLDERS ENTRIES_PER_FOLDER ROWS COLS [--plain]

Each file entry gets five tables of ROWS x COLS: a calculation sheet (marker column 1,
expressions in column 3 rewritten through an expression table, reference segments in column 4),
a material list with a two-row merged header and a check-box column, and three tables with a
merged header. With --plain each entry gets one table of ROWS x COLS and nothing else.
"""
import json
import random
import sys

WORDS = ["土方开挖", "混凝土", "钢筋制作", "模板", "砌筑", "抹灰", "人工费", "材料费", "机械费"]
NAMES = [("定额人工费", "RGF"), ("定额材料费", "CLF"), ("定额机械费", "JXF"), ("暂估材料费", "ZGCLF")]


def plain_rows(rng, rows, cols):
    out = []
    for r in range(rows):
        cells = [str(r + 1)]
        for c in range(1, cols):
            n = rng.randrange(1000000)
            cells.append(f"{n // 100}.{n % 100:02d}" if c % 2 else rng.choice(WORDS))
        out.append({"cells": cells, "index": [1, r // 100, r]})
    return out


def calc_rows(rng, rows, cols):
    out = []
    for r in range(rows):
        cells = [str(r + 1), "j*s" if r % 3 else "d*e", rng.choice(WORDS)]
        a, b = rng.choice(NAMES)[0], rng.choice(NAMES)[0]
        cells.append(f"({a}.合计+{r % 7})*费率-{b}" if r % 3 else "")
        cells.append("" if r % 3 else f"按|分部!{a}?合计|计取")
        cells += [str(rng.randrange(100000)) for _ in range(5, cols)]
        out.append({"cells": cells[:cols], "index": [2, r // 100, r]})
    return out


def check_rows(rng, rows, cols):
    out = []
    for r in range(rows):
        cells = [rng.choice(WORDS), "t", rng.choice(["1", "False", "否"])]
        cells += [f"{rng.randrange(100000) / 100:.2f}" for _ in range(3, cols)]
        out.append({"cells": cells[:cols], "index": [3, r // 100, r]})
    return out


def header(cols, two_rows):
    head = [{"cells": [f"列{c}" for c in range(cols)]}]
    # The first cell spans both header rows, the second spans two columns.
    merges = [[[0, 1 if two_rows else 0], [1, 0], [-1, -1]]]
    if two_rows:
        head.append({"cells": ["", "", ""] + [f"单位{c}" for c in range(3, cols)]})
        merges.append([[-1, -1]])
    return head, merges


def table(name, rows, cols, fixed_rows, extra):
    t = {"name": name, "fixed_cols": 1, "fixed_rows": fixed_rows, "cols": cols,
         "widths": [40] + [80] * (cols - 1), "rows": rows}
    t.update(extra)
    return t


def entry_tables(rng, rows, cols, plain):
    if plain:
        return [table("grid", plain_rows(rng, rows, cols), cols, 1, {})]
    head1, merges1 = header(cols, False)
    head2, merges2 = header(cols, True)
    calc = {"ref_col": 4, "expr_col": 3, "mark_col": 1,
            "expr_table": [[k, v] for k, v in NAMES] + [["费率", "never used"]],
            "ref_table": [[k, v] for k, v in NAMES[:2]]}
    tables = [
        table("jjbGrid", calc_rows(rng, rows, cols), cols, 1,
              {"head_rows": head1, "merges": merges1, "footers": 1, "calc": calc}),
        table("clbGrid", check_rows(rng, rows, cols), cols, 2,
              {"head_rows": head2, "merges": merges2, "head_height": 40, "check_col": 2}),
    ]
    for name in ("fybgrid", "qdGrid", "deGrid"):
        tables.append(table(name, plain_rows(rng, rows, cols), cols, 1,
                            {"head_rows": head1, "merges": merges1}))
    return tables


def main():
    out, folders, entries, rows, cols = sys.argv[1], *map(int, sys.argv[2:6])
    plain = "--plain" in sys.argv[6:]
    rng = random.Random(20261217)
    description = {"head": 901, "folders": []}
    for f in range(folders):
        folder = {"name": f"单项工程{f + 1}", "text1": "生成", "files": []}
        for e in range(entries):
            name = f"entry{e + 1}" + ("_DXGC.tmp" if e == 0 else ".tmp")
            folder["files"].append({"name": name, "caption": f"分部{e + 1}",
                                    "tables": entry_tables(rng, rows, cols, plain)})
        description["folders"].append(folder)
    text = json.dumps(description, ensure_ascii=False, separators=(",", ":"))
    with open(out, "w", encoding="utf-8") as f:
        # One row per line, as a person would lay it out.
        f.write(text.replace('},{"cells"', '},\n{"cells"') + "\n")


if __name__ == "__main__":
    main()
