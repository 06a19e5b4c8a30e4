// What a compiler or a program says, as a guide shows it: every word as it was said, but for the
// parts that change from one run or one machine to the next, each replaced by a placeholder that
// names what stood there. A guide's results are made again on every CI run and must come out the
// same; the guide says once what each placeholder stands for (PLACEHOLDERS).
"use strict";

// Each placeholder, and what the guide says it stands for.
const PLACEHOLDERS = [
  ["‹folder›", "the folder the program was built and run in"],
  ["‹repository›", "the repository's top folder"],
  ["‹pid›", "the process's number"],
  ["‹address›", "a memory address"],
];

// A sanitizer begins each of its lines of a report with the process's number: ==12345==.
const PID = /==\d+==/g;
// A memory address: a number in hexadecimal, but not an offset into a program or library, which
// follows a + (`(a.out+0x58ce)`) and stays the same from run to run.
const ADDRESS = /(?<![+\w])0x[0-9a-f]+\b/g;

function replaceAll(text, from, to) {
  return from ? text.split(from).join(to) : text;
}

// What the compiler said, `text`, with the folders named in `folders` ({ placeholder: path },
// each path without a final slash) replaced. Nothing else of it varies; and a number in it may be
// the code's own, echoed.
function compilerSaid(text, folders = {}) {
  let said = text;
  // The longest path first, so that a folder inside another is named as the inner one.
  const named = Object.entries(folders).sort((a, b) => b[1].length - a[1].length);
  for (const [placeholder, folder] of named) said = replaceAll(said, folder, placeholder);
  return said;
}

// What a run wrote on one of its streams, `text`, with the folders replaced, and the process
// numbers and the addresses that a sanitizer's report (or a pointer written out) holds.
function programSaid(text, folders = {}) {
  return compilerSaid(text, folders).replace(PID, "==‹pid›==").replace(ADDRESS, "‹address›");
}

// One of the compiler's diagnostics: FILE:LINE:COLUMN: KIND: TEXT.
const DIAGNOSTIC = /^\S+?:\d+:(?:\d+:)? (?:fatal )?(?:error|warning|note): /;
// A sanitizer's frame, and the place after its function, which a build with debug information
// gives as FILE:LINE and one without as (PROGRAM+OFFSET).
const FRAME = /^(\s*#\d+ ‹address› in )(.*?)(?: \([^()]*\+0x[0-9a-f]+\)| \S+:\d+(?::\d+)?)?$/;

// What is left of a build's outcome ({ refused, said, run: { stdout, stderr, status, signal } },
// its texts with placeholders) when it is compared with another build's of the same program:
// the diagnostics in any order, wherever the program's folder is; or the run's output, its end
// and what it wrote on standard error, whatever the program is called and wherever its frames'
// code is.
function comparable(outcome, program) {
  const local = (text) =>
    text.split(`‹repository›/${program}/`).join("").split("‹folder›/").join("");
  if (outcome.refused) {
    const diagnostics = local(outcome.said)
      .split("\n")
      .filter((line) => DIAGNOSTIC.test(line));
    return `refused\n${diagnostics.sort().join("\n")}`;
  }
  const { run } = outcome;
  const called = new RegExp(`^(?:a\\.out|${program}): `);
  const stderr = local(run.stderr)
    .split("\n")
    .map((line) => line.replace(FRAME, "$1$2").replace(called, "PROGRAM: "))
    .join("\n");
  return `ran\n${run.status} ${run.signal}\n${run.stdout}\n${stderr}`;
}

// The placeholders that `text` uses, as [placeholder, what it stands for], in PLACEHOLDERS' order.
function placeholdersIn(text) {
  return PLACEHOLDERS.filter(([placeholder]) => text.includes(placeholder));
}

module.exports = { PLACEHOLDERS, compilerSaid, programSaid, placeholdersIn, comparable };
