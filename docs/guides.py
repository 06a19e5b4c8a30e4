"""What docs/classdiagram and docs/runs share: the five guides, and rewriting the generated part of
each, between its two marker comments, or only checking that it is up to date."""

import itertools
import json
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PROGRAMS = ["shapearea", "perimeters", "fuelgauge", "bankreport", "boxvolume"]
_listing = None


def _ask_listing(op, data):
    """One answer of docs/web/listing.js, the byte listing that the web pages use too; one node
    process serves every question of a run of a tool."""
    global _listing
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
            if not check:
                readme.write_text(wanted, encoding="utf-8")
    if check and stale:
        print(f"{tool}: {stale_reason}, run docs/{tool}:", ", ".join(stale))
        return 1
    print(f"{tool}: " + ("every guide is up to date" if check else "guides written"))
    return 0
