"""What the docs/ tools share: the five guides, the example dialogue, and rewriting the generated
parts of each guide, between their marker comments, or only checking that they are up to date."""

import difflib
import itertools
import json
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PROGRAMS = ["shapearea", "perimeters", "fuelgauge", "bankreport", "boxvolume"]
# The example dialogue: a square of side 2, a triangle of side 2, a generic polygon of side 4 with
# 5 sides, a square of side 1 and a triangle of side 10.
ANSWERS = {"shapearea": ["3", "2", "2", "2", "1", "4", "5", "3", "1", "2", "10"]}
_listing = None  # the node process that answers _ask_listing


def answers_text(program):
    """What the guides type at the program's prompts, one answer a line."""
    return "".join(answer + "\n" for answer in ANSWERS.get(program, []))


def lines(data):
    """`data` cut after each line feed; joined, the pieces are `data` again."""
    pieces_ = data.split(b"\n")
    return [piece + b"\n" for piece in pieces_[:-1]] + ([pieces_[-1]] if pieces_[-1] else [])


def _ask_listing(op, data):
    """One answer of docs/web/listing.js, the byte listing that the web pages use too; one node
    process serves every question of a run of a tool."""
    global _listing  # pylint: disable=global-statement
    if _listing is None:
        _listing = subprocess.Popen(["node", str(ROOT / "docs" / "web" / "listing.js")],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    _listing.stdin.write(json.dumps({"op": op, "data": list(data)}) + "\n")
    _listing.stdin.flush()
    return json.loads(_listing.stdout.readline())


def pieces(data):
    """The output cut where one write plainly ends and the next begins: after a line feed, before
    a CR LF pair, and where a capital letter follows a word without a space between them (one
    prompt after another). Joined, the pieces are the output again."""
    bounds = list(itertools.accumulate(_ask_listing("pieces", data), initial=0))
    return [data[start:end] for start, end in zip(bounds, bounds[1:])]


def literal(piece):
    """`piece` as a C++ string literal, split where a hex escape would swallow the next digit."""
    return _ask_listing("literal", piece)


def listing(data):
    """The whole output as C++ string literals, one a piece, the last saying how the output ends."""
    return _ask_listing("listing", data)


def terminal_text(program, data):
    """What a UTF-8 terminal shows of `data`, the program's standard output: the letters decoded,
    and for a program that asks, the example answers typed after their prompts."""
    answers = ANSWERS.get(program)
    if answers:
        prompts = pieces(data)
        if len(prompts) != len(answers) + 1:
            raise SystemExit(f"{program} wrote {len(prompts)} pieces for {len(answers)} answers")
        data = b"".join(prompt + answer.encode() + b"\n"
                        for prompt, answer in zip(prompts, answers)) + prompts[-1]
    text = data.decode("latin-1").replace("\r\n", "\n")
    # A final line feed only ends the last line; the code block ends it anyway.
    return text[:-1] if text.endswith("\n") else text


def arguments(tool):
    """True for --check, False for no arguments; anything else ends the tool with its usage."""
    if sys.argv[1:] not in ([], ["--check"]):
        raise SystemExit(f"usage: docs/{tool} [--check]")
    return sys.argv[1:] == ["--check"]


def regenerated(text, begin, end, generate):
    """`text` with what follows each match of the regular expression `begin`, up to the next
    `end`, replaced by generate(match); and how many parts there were."""
    parts = []
    at = 0
    for match in re.finditer(begin, text, re.DOTALL):
        if match.start() < at:
            raise SystemExit(f"{begin!r} begins again before its {end!r}")
        closing = text.find(end, match.end())
        if closing < 0:
            raise SystemExit(f"{match.group(0)!r} has no {end!r} after it")
        parts += [text[at:match.end()], "\n", generate(match), "\n"]
        at = closing
    return "".join(parts) + text[at:], len(parts) // 4


def update_parts(tool, begin, end, generate, stale_reason, prepare=lambda: None, at_least=1):
    """In each program's README, puts generate(program, match) after each match of the regular
    expression `begin`, up to the next `end`; each README must have `at_least` such parts. With
    --check on the command line, changes nothing and fails when any README differs. Returns the
    exit status."""
    check = arguments(tool)
    prepare()
    stale = []
    for program in PROGRAMS:
        readme = ROOT / program / "README.md"
        text = readme.read_text(encoding="utf-8")
        wanted, count = regenerated(text, begin, end, lambda match: generate(program, match))
        if count < at_least:
            raise SystemExit(f"{tool}: {readme.relative_to(ROOT)} has {count} of the parts that "
                             f"docs/{tool} writes, not at least {at_least}")
        if wanted != text:
            name = str(readme.relative_to(ROOT))
            stale.append(name)
            if check:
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


def update(tool, begin, end, generate, stale_reason, prepare=lambda: None):
    """update_parts for a guide's one part between the fixed texts `begin` and `end`, made by
    generate(program)."""
    return update_parts(tool, re.escape(begin), end, lambda program, _: generate(program),
                        stale_reason, prepare)
