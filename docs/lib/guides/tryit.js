// The changes a guide asks the learner to try, each with what it really gives; and the questions
// it asks the learner to answer before running, each answer folded until it is opened.
//
//     <!-- begin generated try-it -->                   (or: try-it sanitizers)
//     ```diff
//     --- a/include/PolReg.h
//     +++ b/include/PolReg.h
//     @@ ... @@
//     ```
//
//     ...the result...
//     <!-- end generated try-it -->
//
//     <!-- begin generated question "Which farewell comes first?" -->   (or: ... sanitizers)
//     ```diff                       a change, as for try-it, or none for the program as it is
//     ```
//     <!-- end generated question -->
//
// The diff is the one part written by hand (paths relative to the program's folder). Each of its
// hunks is found in the sources by its lines, so the diff is written again with its lines'
// places and context as the sources have them now; then the change is made to a scratch copy
// of the program, which is built with the hand-build command (with AddressSanitizer and
// UndefinedBehaviorSanitizer for `try-it sanitizers`) and run with the example answers, where
// it reads any. The result is the compiler's refusal, or what the program writes and how it
// ends. Messages are reduced to what repeats from run to run and from one checkout to another:
// each diagnostic of the compiler in the program's own files without its line and column, the
// sanitizer's report without addresses, process numbers and the frames below `main`, an
// assertion without its line.
"use strict";

const { spawn, execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const { DiffError, applyDiff } = require("../diffs.js");
const { ROOT, exampleAnswers, exampleInput, programs } = require("../programs.js");
const { transcriptText } = require("../transcript.js");

const COMPILER = "g++";
const SANITIZERS = ["-fsanitize=address,undefined"];
// The compiler's messages as a UTF-8 terminal shows them, the same on every machine.
const ENVIRONMENT = { PATH: process.env.PATH || "/usr/bin:/bin", LC_ALL: "C.UTF-8" };
const DIAGNOSTIC = /^([^\s:]+):\d+:\d+: (error|warning|note): (.*)$/;
const FRAME = /^\s*#(\d+) 0x[0-9a-f]+ in (.+?)(?: \(\S+\)| \S+:\d+)?$/;
const SOURCE_PLACE = / ?\S+\.(?:cpp|h|c):\d+(?::\d+)?/g;
const ASSERTION = /^(\S+): (\S+):\d+: (.*Assertion .*)$/;
const FENCE = /^```diff\n([\s\S]*?)^```\n/m;

const results = new Map(); // "program\npart line" -> the part's body

let version = null;
function compilerVersion() {
  version = version || execFileSync(COMPILER, ["-dumpfullversion"], { encoding: "utf8" }).trim();
  return version;
}

// The build command as the guide shows it, the shell's pattern for the sources last.
function command(sanitizers) {
  return [
    COMPILER,
    "-std=c++17",
    ...(sanitizers ? SANITIZERS : []),
    "-I",
    "include",
    "main.cpp",
    "src/*.cpp",
  ];
}

// The compiler's diagnostics in the program's own files, each told once, without their lines
// and columns: those in the library's headers name its paths, and the lines around them echo
// the code.
function compilerMessages(text) {
  const groups = [];
  for (const line of text.split("\n")) {
    const found = DIAGNOSTIC.exec(line);
    if (found && !found[1].startsWith("/")) {
      const said = `${found[1]}: ${found[2]}: ${found[3]}`;
      if (found[2] === "note" && groups.length > 0) groups[groups.length - 1].push(said);
      else groups.push([said]);
    }
  }
  // A mistake made three times is told three times; once is enough here.
  const seen = new Set();
  return groups
    .filter((group) => {
      const key = group.join("\n");
      return !seen.has(key) && seen.add(key);
    })
    .flat()
    .join("\n");
}

// Standard error of the run, reduced to the lines that repeat from run to run.
function runMessages(program, text) {
  const kept = [];
  let belowMain = false;
  let shadow = false; // in the dump of shadow memory (its rows follow the address) or its legend
  for (let line of text.split("\n")) {
    line = line.replace(/^==\d+==/, "");
    if (/^Shadow byte/.test(line)) shadow = true;
    else if (shadow && !/^\s|^=>/.test(line)) shadow = false;
    if (shadow) continue;
    const assertion = ASSERTION.exec(line);
    const frame = FRAME.exec(line);
    if (assertion) {
      kept.push(`${program}: ${assertion[2]}: ${assertion[3]}`);
    } else if (frame) {
      if (frame[1] === "0") belowMain = false;
      if (!belowMain) kept.push(`    #${frame[1]} in ${frame[2]}`);
      belowMain = belowMain || frame[2] === "main";
    } else if (/0x[0-9a-f]+ is located|^=+$|ABORTING|^\s*$/.test(line)) {
      continue;
    } else {
      line = line
        .replace(/ \(\/\S+\+0x[0-9a-f]+\)/g, "") // the program's path, in a scratch folder
        .replace(/ (?:on|at|address) (?:unknown address )?0x[0-9a-f]+/g, "")
        .replace(SOURCE_PLACE, "");
      kept.push(line.replace(/0x[0-9a-f]+/g, "").trimEnd());
    }
  }
  return kept.join("\n");
}

function execute(file, args, options) {
  return new Promise((resolve) => {
    const child = spawn(file, args, { ...options, stdio: ["pipe", "pipe", "pipe"] });
    const out = [];
    const err = [];
    child.stdout.on("data", (chunk) => out.push(chunk));
    child.stderr.on("data", (chunk) => err.push(chunk));
    child.on("close", (status, signal) =>
      resolve({
        status,
        signal,
        stdout: Buffer.concat(out),
        stderr: Buffer.concat(err),
      }),
    );
    child.stdin.on("error", () => {}); // a program may stop reading before its input ends
    child.stdin.end(options.input || Buffer.alloc(0));
  });
}

// The result of the change (its files already changed in `scratch`), as the guide states it.
async function result(program, scratch, sanitizers) {
  const shown = command(sanitizers);
  const sources = fs
    .readdirSync(path.join(scratch, "src"))
    .filter((f) => f.endsWith(".cpp"))
    .sort()
    .map((f) => `src/${f}`);
  const built = await execute(COMPILER, [...shown.slice(1, -1), ...sources, "-o", program], {
    cwd: scratch,
    env: ENVIRONMENT,
  });
  const how = `\`${shown.join(" ")}\` in \`${program}/\` (g++ ${compilerVersion()})`;
  const warnings = compilerMessages(built.stderr.toString("utf8"));
  if (built.status !== 0) {
    return `${how} refuses the change:\n\n\`\`\`text\n${warnings}\n\`\`\``;
  }
  const answers = exampleAnswers(program);
  const run = await execute(path.join(scratch, program), [], {
    cwd: scratch,
    env: ENVIRONMENT,
    input: exampleInput(program),
    timeout: 60000,
  });
  const errors = runMessages(program, run.stderr.toString("latin1"));
  const parts = [];
  let said = `Built by ${how} and run`;
  if (warnings) {
    parts.push(`${how} builds it with a warning:`, `\`\`\`text\n${warnings}\n\`\`\``);
    said = "Run";
  }
  said += answers.length > 0 ? " with the example answers" : "";
  if (run.stdout.length > 0) {
    parts.push(`${said}, it writes:`, `\`\`\`text\n${transcriptText(run.stdout, answers)}\n\`\`\``);
    said = "and";
  } else {
    said += `, it writes nothing on standard output${errors ? ", and" : "."}`;
  }
  if (errors) {
    parts.push(`${said} on standard error:`, `\`\`\`text\n${errors}\n\`\`\``);
  } else if (run.stdout.length === 0) {
    parts.push(said);
  }
  parts.push(
    run.signal ? `It is stopped by ${run.signal}.` : `It exits with status ${run.status}.`,
  );
  return parts.join("\n\n");
}

// What a try-it or question part asks for: its change (a diff, or none: a question may be about
// the program as it is), whether to build with the sanitizers, and for a question its text.
function request(part) {
  const fence = FENCE.exec(part.body);
  const args = [...part.args];
  const question = part.kind === "question" ? args.shift() : null;
  if (part.kind === "question" && !question) {
    throw new Error('a question part names its question first: question "QUESTION" [sanitizers]');
  }
  const sanitizers = args.length === 1 && args[0] === "sanitizers";
  if (args.length > (sanitizers ? 1 : 0)) {
    throw new Error(
      `a ${part.kind} part takes no argument but ${question ? "its question and " : ""}` +
        "`sanitizers`",
    );
  }
  if (!fence && part.kind === "try-it") {
    throw new Error("a try-it part begins with the change, as a ```diff block");
  }
  // The diff's first line is the one after the part's begin marker and the fence.
  const firstLine = fence ? part.line + 1 + part.body.slice(0, fence.index).split("\n").length : 0;
  return { diff: fence ? fence[1] : null, firstLine, sanitizers, question };
}

// The change `diff` made to the program's sources: { files, diff } (the diff written again), or
// no file changed when there is no diff.
function change(program, readme, { diff, firstLine }) {
  if (diff === null) {
    return { files: {}, diff: null };
  }
  const folder = path.join(ROOT, program);
  try {
    return applyDiff(diff, (file) => {
      const source = path.join(folder, file);
      return fs.existsSync(source) ? fs.readFileSync(source, "utf8") : null;
    });
  } catch (error) {
    if (!(error instanceof DiffError)) throw error;
    const where = `${readme}:${firstLine + error.line - 1}`;
    throw new Error(
      `${where}: this change no longer fits the code: ${error.message}\n` +
        "Mend the diff by hand: make its - and context lines those of the source as it is now.",
      { cause: error },
    );
  }
}

// The part's body anew: its diff written again from the sources, then what the change gives;
// for a question, the question first and the answer folded, to be opened once it is answered.
async function tryChange(program, readme, part) {
  const asked = request(part);
  const applied = change(program, readme, asked);
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), `try-it-${program}-`));
  try {
    for (const piece of ["include", "src", "main.cpp"]) {
      fs.cpSync(path.join(ROOT, program, piece), path.join(scratch, piece), { recursive: true });
    }
    for (const [file, text] of Object.entries(applied.files)) {
      fs.writeFileSync(path.join(scratch, file), text);
    }
    const said = await result(program, scratch, asked.sanitizers);
    const shownDiff = applied.diff === null ? "" : `\`\`\`diff\n${applied.diff}\`\`\`\n\n`;
    if (asked.question === null) {
      return `${shownDiff}${said}`;
    }
    return (
      `**Predict, then run:** ${asked.question}\n\n${shownDiff}` +
      `<details><summary>The answer, from the run</summary>\n\n${said}\n\n</details>`
    );
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

// Every change of every guide is built and run at once, each in a scratch folder of its own.
async function prepare(partsOf) {
  const jobs = [];
  for (const program of programs()) {
    const { readme, parts } = partsOf(program);
    for (const part of parts.filter((p) => p.kind === "try-it" || p.kind === "question")) {
      jobs.push([`${program}\n${part.line}`, () => tryChange(program, readme, part)]);
    }
  }
  const limit = Math.max(1, os.cpus().length - 1);
  let next = 0;
  const worker = async () => {
    while (next < jobs.length) {
      const [key, job] = jobs[next++];
      results.set(key, await job().catch((error) => error));
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, jobs.length) }, worker));
}

function generate(program, part) {
  const found = results.get(`${program}\n${part.line}`);
  if (found instanceof Error) throw found;
  return found;
}

// Both kinds are made together, so that a question's run and a try-it's share one pass.
let prepared = null;
const once = (_, partsOf) => {
  prepared = prepared || prepare(partsOf);
  return prepared;
};

module.exports = [
  { kind: "try-it", prepare: once, generate },
  { kind: "question", prepare: once, generate },
];
