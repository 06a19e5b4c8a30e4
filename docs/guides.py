"""What docs/classdiagram and docs/runs share: the five guides, and rewriting the generated part of
each, between its two marker comments, or only checking that it is up to date."""

import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PROGRAMS = ["shapearea", "perimeters", "fuelgauge", "bankreport", "boxvolume"]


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
