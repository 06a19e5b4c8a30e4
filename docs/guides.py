"""What docs/classdiagram and docs/runs share: the five guides, and rewriting the generated part of
each, between its two marker comments, or only checking that it is up to date."""

import difflib
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PROGRAMS = ["shapearea", "perimeters", "fuelgauge", "bankreport", "boxvolume"]
# The example dialogue: a square of side 2, a triangle of side 2, a generic polygon of side 4 with
# 5 sides, a square of side 1 and a triangle of side 10.
ANSWERS = {"shapearea": ["3", "2", "2", "2", "1", "4", "5", "3", "1", "2", "10"]}


def answers_text(program):
    """What the guides type at the program's prompts, one answer a line."""
    return "".join(answer + "\n" for answer in ANSWERS.get(program, []))


def lines(data):
    """`data` cut after each line feed; joined, the pieces are `data` again."""
    pieces = data.split(b"\n")
    return [piece + b"\n" for piece in pieces[:-1]] + ([pieces[-1]] if pieces[-1] else [])


def literal(piece):
    """`piece` as a C++ string literal, split where a hex escape would swallow the next digit."""
    text = '"'
    escaped_hex = False
    for byte in piece:
        char = chr(byte)
        if escaped_hex and char in "0123456789abcdefABCDEF":
            text += '" "'
        escaped_hex = False
        if char == "\n":
            text += "\\n"
        elif char == "\r":
            text += "\\r"
        elif char in '"\\':
            text += "\\" + char
        elif byte < 0x20 or byte >= 0x7F:
            text += f"\\x{byte:02X}"
            escaped_hex = True
        else:
            text += char
    return text + '"'


def update(tool, begin, end, generate, stale_reason, prepare=lambda: None):
    """Puts generate(program) between `begin` and `end` in each program's README; with --check on
    the command line, changes nothing and fails when any README differs. Returns the exit status."""
    check = sys.argv[1:] == ["--check"]
    if sys.argv[1:] not in ([], ["--check"]):
        raise SystemExit(f"usage: docs/{tool} [--check]")
    prepare()
    stale = []
    for program in PROGRAMS:
        readme = ROOT / program / "README.md"
        text = readme.read_text(encoding="utf-8")
        if begin not in text or end not in text:
            raise SystemExit(f"{tool}: {readme} lacks the markers {begin} and {end}")
        head, rest = text.split(begin, 1)
        _, tail = rest.split(end, 1)
        wanted = f"{head}{begin}\n{generate(program)}\n{end}{tail}"
        if wanted != text:
            stale.append(str(readme.relative_to(ROOT)))
            if check:
                name = str(readme.relative_to(ROOT))
                diff = difflib.unified_diff(text.splitlines(), wanted.splitlines(), name,
                                            f"{name}, as docs/{tool} would write it", lineterm="")
                print("\n".join(list(diff)[:60]))
            else:
                readme.write_text(wanted, encoding="utf-8")
    if check and stale:
        print(f"{tool}: {stale_reason}, run docs/{tool}:", ", ".join(stale))
        return 1
    print(f"{tool}: " + ("every guide is up to date" if check else "guides written"))
    return 0
