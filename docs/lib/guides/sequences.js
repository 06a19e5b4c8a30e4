// The sequence diagrams of a guide, drawn from a recorded run of the program.
//
// The `trace` build (unoptimised, with debug information) of the program runs under gdb, which
// records every construction, destruction and operation call of the program's objects and every
// write and read at the moment the program makes it (docs/recorder/events.py). The diagrams draw
// that record, event for event, in its order: nothing in them is written by hand. Where the
// language ends an object without running any code (a trivial destructor), the diagram says so
// at the place where the language puts it.
//
// A guide shows the run as one diagram or as several phases, each a part of its own:
//
//     <!-- begin generated sequence-legend -->        what the arrows and boxes mean
//     <!-- begin generated sequence "HEADING" -->     the first phase, from the run's start
//     <!-- begin generated sequence "HEADING" from SELECTOR -->   a later phase
//
// Each phase runs from its own start to the next phase's. A SELECTOR names the event that starts
// the phase: `write TEXT N` (the N-th write that begins with TEXT), `call OPERATION`,
// `construct NAME` or `destruct NAME` (of the object the code names NAME), or `end` (the first
// object to end).
"use strict";

const { spawnSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const { build } = require("../build.js");
const { checkRecord } = require("../events.js");
const { escape } = require("../mermaid.js");
const { ROOT, exampleInput } = require("../programs.js");
const { literal } = require("../../web/listing.js");

// Mermaid settings carried by each diagram, so that it reads the same wherever it is drawn:
// message texts get a white outline, so that a lifeline passing behind one does not strike it.
const INIT =
  '%%{init: {"sequence": {"mirrorActors": false, "width": 110, "actorMargin": 24, ' +
  '"messageMargin": 30, "messageFontSize": 14, "actorFontSize": 14, "noteFontSize": 14}, ' +
  '"themeCSS": ".messageText { paint-order: stroke; stroke: #ffffff; stroke-width: 6px; }"}}%%';

const LEGEND =
  "Drawn by `docs/guides` from a recorded run of the program: everything below happened, in " +
  "this order. A solid arrow is a call, or a write to `stdout` at the moment the program makes " +
  "it; a dashed arrow is a value returned, or bytes the program reads from `stdin`. A box " +
  "appears when its object is made; `base X(...)` is the object's `X` part being made or " +
  "destroyed; a lifeline that ends in × is an object's end. Values are shown in full, as the " +
  "doubles they are.";

const records = new Map(); // program -> its record

function classesOf(program) {
  return fs
    .readdirSync(path.join(ROOT, program, "include"))
    .filter((file) => file.endsWith(".h"))
    .map((file) => file.slice(0, -2))
    .sort();
}

// Runs `program` under gdb; returns its record, checked against the format and against the
// bytes the program wrote.
function record(program) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "record-"));
  try {
    const answers = path.join(work, "answers");
    fs.writeFileSync(answers, exampleInput(program));
    const files = {
      TRACE_STDOUT: path.join(work, "stdout"),
      TRACE_RECORD: path.join(work, "record.json"),
    };
    const env = {
      ...process.env,
      TRACE_CLASSES: classesOf(program).join(" "),
      TRACE_SOURCES: path.join(ROOT, program),
      TRACE_INPUT: answers,
      ...files,
    };
    const run = spawnSync(
      "gdb",
      [
        "-q",
        "-nx",
        "-batch",
        "-x",
        path.join(ROOT, "docs", "recorder", "events.py"),
        path.join(ROOT, "build", "trace", "bin", program),
      ],
      { env, encoding: "utf8" },
    );
    if (run.status !== 0 || !fs.existsSync(files.TRACE_RECORD)) {
      throw new Error(`recording ${program} failed:\n${run.stdout}${run.stderr}`);
    }
    const result = checkRecord(
      JSON.parse(fs.readFileSync(files.TRACE_RECORD, "utf8")),
      `the record of ${program}`,
    );
    const written = fs.readFileSync(files.TRACE_STDOUT);
    const recorded = result.events
      .filter((e) => e.kind === "write")
      .map((e) => e.text)
      .join("");
    if (!Buffer.from(recorded, "latin1").equals(written)) {
      throw new Error(`the record of ${program} misses some of its output`);
    }
    return result;
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// A double as the shortest text that reads back as the same double: 3 for 3.0.
function number(value) {
  return typeof value === "string" ? value : String(value);
}

// `data` cut after each line feed.
function lines(data) {
  const found = [];
  let start = 0;
  data.forEach((byte, at) => {
    if (byte === 0x0a) {
      found.push(data.slice(start, at + 1));
      start = at + 1;
    }
  });
  if (start < data.length) found.push(data.slice(start));
  return found;
}

// A text as C++ string literals, one a line: a long text is cut after each line feed, and a long
// line at its last space before `width` characters (adjacent literals join in C++ too).
function textLines(text, width = 34) {
  const data = Array.from(Buffer.from(text, "latin1"));
  if (data.length <= width) {
    return [literal(data)];
  }
  const pieces = [];
  for (let line of lines(data)) {
    while (line.length > width && line.slice(0, width).includes(0x20)) {
      const cut = line.slice(0, width).lastIndexOf(0x20) + 1;
      pieces.push(line.slice(0, cut));
      line = line.slice(cut);
    }
    pieces.push(line);
  }
  return pieces.map(literal);
}

class Diagram {
  constructor(recorded) {
    this.objects = recorded.objects;
    this.events = recorded.events.map((event, id) => ({ ...event, id }));
    this.byId = new Map(this.events.map((event) => [event.id, event]));
    this.names = this.displayNames();
    this.completeEnds();
  }

  // Each object's name as the code says it: a local's name, a member's field, a heap object by
  // the slot that owns it; the whole path only where two would be alike.
  displayNames() {
    const steps = (obj) => (obj.path || ["(unnamed)"]).filter((part) => part !== "*");
    const short = this.objects.map((obj) => {
      const [first, ...rest] = steps(obj);
      return rest.reduce((name, part) => (part.startsWith("[") ? name + part : part), first);
    });
    return this.objects.map((obj, index) => {
      const whole = steps(obj)
        .map((p) => (p.startsWith("[") ? p : `.${p}`))
        .join("")
        .replace(/^\./, "");
      return short.filter((name) => name === short[index]).length === 1 ? short[index] : whole;
    });
  }

  // Objects whose end runs no code of theirs (a trivial destructor) end where the language ends
  // them: members with the object that holds them; main's locals in the reverse order of their
  // construction, the first of them before the first local whose destructor runs, the rest
  // before main's return.
  completeEnds() {
    const ended = new Set();
    for (const event of this.events) {
      if (event.kind === "delete" || (event.kind === "destruct" && !event.base)) {
        ended.add(event.object);
      }
    }
    const locals = this.events
      .filter((e) => e.kind === "construct" && !e.base && e.by === "main")
      .map((e) => e.object);
    const members = new Map();
    for (const event of this.events) {
      // A member is made by the object that holds it, and not reached through a pointer.
      const pathOf = this.objects[event.object] ? this.objects[event.object].path || [""] : [""];
      if (
        event.kind === "construct" &&
        !event.base &&
        event.by !== "main" &&
        pathOf[pathOf.length - 1] !== "*"
      ) {
        if (!members.has(event.by)) members.set(event.by, []);
        members.get(event.by).push(event.object);
      }
    }
    const result = [];
    let pending = [...locals];
    const trivialEnd = (oid) => {
      for (const member of [...(members.get(oid) || [])].reverse()) {
        if (!ended.has(member)) {
          result.push({ kind: "end", object: member, by: oid });
          ended.add(member);
        }
      }
      if (!ended.has(oid)) {
        result.push({ kind: "end", object: oid, by: "main" });
        ended.add(oid);
      }
    };
    for (const event of this.events) {
      if (event.kind === "destruct" && !event.base && pending.includes(event.object)) {
        const at = pending.indexOf(event.object);
        for (const oid of pending.slice(at + 1).reverse()) trivialEnd(oid);
        pending = pending.slice(0, at);
      }
      if (event.kind === "exit") {
        for (const oid of [...pending].reverse()) trivialEnd(oid);
        pending = [];
      }
      result.push(event);
    }
    this.events = result;
  }

  label(oid) {
    return oid === "main" ? "main" : `o${oid}`;
  }

  value(described) {
    if ("double" in described) return number(described.double);
    if ("int" in described) return String(described.int);
    if ("bool" in described) return described.bool ? "true" : "false";
    if ("text" in described) return textLines(described.text).join("\n");
    if ("object" in described) {
      const obj = this.objects[described.object];
      const heap = obj.path && obj.path[obj.path.length - 1] === "*";
      return (heap ? "" : "&") + this.names[described.object];
    }
    if ("null" in described) return "nullptr";
    return described.other !== undefined ? described.other : "?";
  }

  arguments(event) {
    return event.arguments.map((a) => this.value(a)).join(", ");
  }

  // [sender, arrow, receiver, text] for one event, or null.
  message(event) {
    const kind = event.kind;
    if (kind === "construct") {
      const cls = event.class;
      if (event.inplace) {
        return [event.by, "->>", event.object, `${cls}()\nin place, no call`];
      }
      if (event.base) {
        return [event.object, "->>", event.object, `base ${cls}(${this.arguments(event)})`];
      }
      return [event.by, "->>", event.object, `${cls}(${this.arguments(event)})`];
    }
    if (kind === "call" || kind === "destruct") {
      const name = event.operation;
      let text;
      if (event.base) {
        text = `${event.class}::${name}(${this.arguments(event)})`;
        if (kind === "destruct") {
          return [event.object, "->>", event.object, `base ${text}`];
        }
      } else {
        text = `${name}(${this.arguments(event)})`;
      }
      return [event.by, "->>", event.object, text];
    }
    if (kind === "return" && "value" in event) {
      return [event.object, "-->>", event.to, this.value(event.value)];
    }
    if (
      kind === "return" &&
      event.call + 1 < event.id &&
      this.isDestructor(event) &&
      !this.hasDelete(event.object)
    ) {
      // A destructor that did something: the object is gone once it returns.
      return [event.object, "-->>", event.to, "destroyed"];
    }
    if (kind === "write") {
      const text = textLines(event.text).join("\n");
      const stream = ["operator<<", "ostream", "endl"].some((word) => event.called.includes(word));
      let how;
      if (event.called.includes("endl")) {
        how = "<< std::endl: ";
      } else if (stream) {
        how = "<< ";
      } else {
        const called = [
          "printf",
          "fputs",
          "puts",
          "fwrite",
          "fprintf",
          "putchar",
          "fputc",
          "putc",
        ].filter((name) => event.line.includes(`${name}(`));
        how = `${called.length > 0 ? called[0] : event.called}: `;
      }
      return [event.by, "->>", "out", how + text];
    }
    if (kind === "read") {
      return ["in", "-->>", event.by, literal(Array.from(Buffer.from(event.text, "latin1")))];
    }
    if (kind === "delete") {
      const destructed = this.events.some(
        (e) => e.kind === "destruct" && e.object === event.object,
      );
      const cls = this.objects[event.object].class;
      return [
        event.by,
        "-x",
        event.object,
        destructed ? "delete" : `delete\n(~${cls}() runs no code)`,
      ];
    }
    if (kind === "end") {
      const cls = this.objects[event.object].class;
      const how = event.by === "main" ? "ends" : `ends with ${this.names[event.by]}`;
      return [event.by, "-x", event.object, `${how}\n(~${cls}() runs no code)`];
    }
    return null;
  }

  // Consecutive reads of one reader, as one answer.
  mergedReads(events) {
    const merged = [];
    for (const event of events) {
      const last = merged[merged.length - 1];
      if (event.kind === "read" && last && last.kind === "read" && last.by === event.by) {
        merged[merged.length - 1] = { ...last, text: last.text + event.text };
      } else {
        merged.push(event);
      }
    }
    return merged;
  }

  // The record cut into phases, each [starting selector or null]: their events, in order.
  phases(selectors) {
    const events = this.mergedReads(this.events);
    const starts = [0];
    for (const selector of selectors.slice(1)) {
      starts.push(this.findStart(events, selector, starts[starts.length - 1]));
    }
    starts.push(events.length);
    return selectors.map((_, i) => events.slice(starts[i], starts[i + 1]));
  }

  // Where a phase starts (see the selectors above), at or after the event `after`.
  findStart(events, selector, after) {
    const [kind, ...words] = selector;
    let count = 0;
    for (let index = 0; index < events.length; index++) {
      const event = events[index];
      if (kind === "write" && event.kind === "write" && event.text.startsWith(words[0])) {
        count += 1;
        if (count === Number(words[1]) && index >= after) return index;
      } else if (index < after) {
        continue;
      } else if (kind === "call" && event.kind === "call" && event.operation === words[0]) {
        return index;
      } else if (
        kind === "end" &&
        (event.kind === "end" ||
          event.kind === "delete" ||
          (event.kind === "destruct" && !event.base))
      ) {
        return index;
      } else if (
        (kind === "construct" || kind === "destruct") &&
        event.kind === kind &&
        !event.base &&
        this.names[event.object] === words[0]
      ) {
        return index;
      }
    }
    throw new Error(`no event in the record starts the phase "from ${selector.join(" ")}"`);
  }

  // One diagram: the participants it involves (those made in it appear where they are made),
  // then its messages, each object's lifeline ending at the last message that involves it.
  draw(events) {
    const messages = events.map((e) => this.message(e)).filter((m) => m !== null);
    const involved = [];
    for (const [sender, , receiver] of messages) {
      for (const end of [sender, receiver]) {
        if (!involved.includes(end)) involved.push(end);
      }
    }
    const created = new Set(
      events.filter((e) => e.kind === "construct" && !e.base).map((e) => e.object),
    );
    const ended = new Set(
      events
        .filter(
          (e) =>
            e.kind === "delete" ||
            e.kind === "end" ||
            (e.kind === "destruct" && !e.base && !this.hasDelete(e.object)),
        )
        .map((e) => e.object),
    );
    const last = new Map();
    messages.forEach(([sender, , receiver], index) => {
      last.set(sender, index);
      last.set(receiver, index);
    });
    const lines = ["```mermaid", INIT, "sequenceDiagram"];
    // The console's two streams come in where the diagram first uses them, which keeps them
    // beside their first writer or reader, and at the right edge of the objects made before.
    const order = (involved.includes("main") ? ["main"] : []).concat(
      involved.filter((p) => Number.isInteger(p)).sort((a, b) => a - b),
    );
    for (const participant of order) {
      if (participant === "main") {
        lines.push("    participant main");
      } else if (!created.has(participant)) {
        lines.push(`    participant ${this.label(participant)} as ${this.caption(participant)}`);
      }
    }
    const declared = new Set(order.filter((p) => !created.has(p)));
    const name = (end) => (end === "in" || end === "out" ? end : this.label(end));
    messages.forEach(([sender, arrow, receiver, text], index) => {
      for (const end of [receiver, sender]) {
        if ((end === "in" || end === "out") && !declared.has(end)) {
          lines.push(`    participant ${end} as std${end}`);
          declared.add(end);
        } else if (!declared.has(end)) {
          lines.push(`    create participant ${this.label(end)} as ${this.caption(end)}`);
          declared.add(end);
        }
      }
      for (const end of new Set([sender, receiver])) {
        if (ended.has(end) && last.get(end) === index) {
          lines.push(`    destroy ${this.label(end)}`);
        }
      }
      const shown = text.split("\n").map(escape).join("<br/>");
      lines.push(`    ${name(sender)}${arrow}${name(receiver)}: ${shown}`);
    });
    if (events.some((e) => e.kind === "exit")) {
      lines.push("    Note over main: main returns 0");
    }
    lines.push("```");
    return lines.join("\n");
  }

  isDestructor(ret) {
    const call = this.byId.get(ret.call);
    return call.kind === "destruct" && !call.base;
  }

  hasDelete(oid) {
    return this.events.some((e) => e.kind === "delete" && e.object === oid);
  }

  // `name: Class`, on two lines so that the boxes stay narrow.
  caption(oid) {
    return `${this.names[oid]}:<br/>${this.objects[oid].class}`;
  }
}

// The phase's selector from its part's arguments: ["HEADING"] or ["HEADING", "from", ...].
function selectorOf(part) {
  const [heading, from, ...selector] = part.args;
  if (heading === undefined || (from !== undefined && (from !== "from" || selector.length === 0))) {
    throw new Error('a sequence part is `sequence "HEADING"` or `sequence "HEADING" from ...`');
  }
  return { heading, selector: from === undefined ? null : selector };
}

module.exports = [
  {
    kind: "sequence-legend",
    generate: () => LEGEND,
  },
  {
    kind: "sequence",
    prepare(programs) {
      build("trace", programs);
      for (const program of programs) records.set(program, record(program));
    },
    // One phase: from this part's selector to the next sequence part's, in the same guide.
    generate(program, part, parts) {
      const phases = parts.filter((p) => p.kind === "sequence");
      const selectors = phases.map((p) => selectorOf(p).selector);
      if (selectors[0] !== null || selectors.slice(1).some((s) => s === null)) {
        throw new Error('the first sequence part has no "from", and every later one has one');
      }
      const diagram = new Diagram(records.get(program));
      const events = diagram.phases(selectors)[phases.indexOf(part)];
      return `**${selectorOf(part).heading}**\n\n${diagram.draw(events)}`;
    },
  },
];
