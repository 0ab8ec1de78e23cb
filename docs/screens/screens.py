#!/usr/bin/env python3
"""Pictures of Kestrova's screens, made from the program's real output.

Runs the program for each screen below with piped input, puts back what a
terminal would echo (the typed answers and their Enter), and writes the
ANSI text as an SVG picture in the Tango palette (GNOME Terminal's), on its
dark background: bold colours in Tango's bright shades and bold weight, dim
text at half strength. Only Python's standard library is used (Debian's
python3).

  screens.py <kestrova> <folder>          writes <folder>/<screen>.svg
  screens.py --check <kestrova> <folder>  exit status 1 when a picture in
                                          <folder> differs from what the
                                          program prints now
"""
import difflib
import os
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

# name, arguments, [(text after which the user types, what is typed)], title
SCREENS = [
    ("menu", [], [], "kestrova"),
    ("mersenne-explorer", ["3"], [("[Enter for next page]\x1b[0m ", "")], "kestrova 3"),
    ("zeta-zeros", ["4"], [("Show k=0..K (Enter = 19)\x1b[0m ", "")], "kestrova 4"),
    ("lattice-shell-stats", ["7"],
     [("lattice> \x1b[0m\x1b[1;37m\x1b[0m ", "seed"), ("lattice> \x1b[0m\x1b[1;37m\x1b[0m ", "stats"),
      ("lattice> \x1b[0m\x1b[1;37m\x1b[0m ", "exit")],
     "kestrova 7"),
]

# Tango: black, red, green, yellow, blue, magenta, cyan, white; then bright.
NORMAL = ["#2e3436", "#cc0000", "#4e9a06", "#c4a000", "#3465a4", "#75507b", "#06989a", "#d3d7cf"]
BRIGHT = ["#555753", "#ef2929", "#8ae234", "#fce94f", "#729fcf", "#ad7fa8", "#34e2e2", "#eeeeec"]
BACKGROUND, FOREGROUND = "#2e3436", "#d3d7cf"
FONT_SIZE, CHAR_WIDTH, LINE_HEIGHT, PAD = 14, 8.4, 18, 12


def screen_text(program, args, typed):
    """The program's output with the typed answers put where a terminal shows them."""
    with tempfile.TemporaryDirectory() as folder:
        env = {"PATH": folder, "LC_ALL": "C"}  # no docker: the menu's item 8 is not live
        answers = "".join(t + "\n" for _, t in typed)
        out = subprocess.run([program] + args, input=answers.encode(), stdout=subprocess.PIPE,
                             cwd=folder, env=env, check=True).stdout.decode("utf-8")
    at = 0
    for after, text in typed:  # a terminal echoes the answer and its Enter
        at = out.index(after, at) + len(after)
        out = out[:at] + text + "\n" + out[at:]
        at += len(text) + 1
    return out


def spans(line, state):
    """(text, bold, dim, colour index or None) runs of one line; `state` carries over."""
    runs, i, text = [], 0, ""
    while i < len(line):
        if line.startswith("\x1b[", i):
            end = line.index("m", i)
            if text:
                runs.append((text,) + tuple(state))
                text = ""
            for p in (line[i + 2:end] or "0").split(";"):
                p = int(p)
                if p == 0:
                    state[:] = [False, False, None]
                elif p == 1:
                    state[0] = True
                elif p == 2:
                    state[1] = True
                elif 30 <= p <= 37:
                    state[2] = p - 30
            i = end + 1
            continue
        text += line[i]
        i += 1
    if text:
        runs.append((text,) + tuple(state))
    return runs


def svg(text, title):
    lines = text.rstrip("\n").split("\n")
    state = [False, False, None]
    rows = [spans(line, state) for line in lines]
    columns = max([sum(len(r[0]) for r in row) for row in rows] + [40])
    bar = 28
    width = round((columns + 1) * CHAR_WIDTH + 2 * PAD)
    height = bar + len(lines) * LINE_HEIGHT + 2 * PAD
    out = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'viewBox="0 0 {width} {height}" font-family="DejaVu Sans Mono, Consolas, monospace" '
        f'font-size="{FONT_SIZE}">',
        f'<title>{escape(title)}</title>',
        f'<rect width="{width}" height="{height}" rx="6" fill="{BACKGROUND}"/>',
        f'<rect width="{width}" height="{bar}" rx="6" fill="#1f2325"/>',
        f'<text x="{width / 2:.1f}" y="19" fill="#babdb6" text-anchor="middle">{escape(title)}</text>',
    ]
    for n, row in enumerate(rows):
        y = bar + PAD + (n + 1) * LINE_HEIGHT - 4
        parts = []
        for chunk, bold, dim, colour in row:
            if colour is None:
                fill = BRIGHT[7] if bold else FOREGROUND
            else:
                fill = (BRIGHT if bold else NORMAL)[colour]
            attrs = f' fill="{fill}"'
            if bold:
                attrs += ' font-weight="bold"'
            if dim:
                attrs += ' fill-opacity="0.5"'
            parts.append(f"<tspan{attrs}>{escape(chunk)}</tspan>")
        out.append(f'<text x="{PAD}" y="{y}" xml:space="preserve">{"".join(parts)}</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main(argv):
    check = argv[1:2] == ["--check"]
    if check:
        argv = argv[1:]
    if len(argv) != 3:
        sys.exit(__doc__)
    program, folder = os.path.abspath(argv[1]), argv[2]
    stale = 0
    for name, args, typed, title in SCREENS:
        picture = svg(screen_text(program, args, typed), title)
        path = os.path.join(folder, name + ".svg")
        if not check:
            with open(path, "w", encoding="utf-8", newline="\n") as f:
                f.write(picture)
            print(path)
            continue
        try:
            with open(path, encoding="utf-8", newline="") as f:
                old = f.read()
        except FileNotFoundError:
            old = ""
        if old != picture:
            stale += 1
            print(f"{path} is stale: the program now prints", file=sys.stderr)
            sys.stderr.writelines(difflib.unified_diff(old.splitlines(True), picture.splitlines(True),
                                                       "committed", "now", n=1))
    if stale:
        print("Remake the pictures with scripts/screens and commit them.", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
