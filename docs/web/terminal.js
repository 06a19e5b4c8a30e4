// The program's real run on its page: the WebAssembly build of the program, in a terminal.
//
// The programs are deterministic, so the page never waits inside one for input. Each run starts
// the program afresh with every line typed so far as its standard input, handed over one line per
// read as a terminal does; at its first read beyond them the run stops, and the page waits for the
// next line. A run's output starts with the previous run's, so the terminal only ever adds the
// bytes that are new. The bytes are ISO-8859-1, and the terminal shows them as one that speaks it.
//
// For tests and tools, window.programRun holds the current run: output (its standard output, as
// bytes), errors (standard error), input (the bytes given), state ("running", "reading" or
// "exited") and exitStatus.
"use strict";

(function () {
  const program = document.documentElement.dataset.program;
  const screen = document.getElementById("terminal");
  const status = document.getElementById("run-status");
  const again = document.getElementById("run-again");
  const asBytes = document.getElementById("run-as-bytes");
  const listing = document.getElementById("run-bytes");

  // Thrown by standard input's read when the typed lines run out: it is not one of the C
  // library's errors, so it passes up through the program's main and ends the run there.
  const WAITING = { waiting: true };

  const term = new Terminal({
    convertEol: true, // a terminal's onlcr: each LF also returns the carriage, on the screen only
    cursorBlink: false,
    disableStdin: false,
    fontFamily: "'DejaVu Sans Mono', Menlo, Consolas, monospace",
    fontSize: 14,
    rows: 6,
    // Lines that scroll off while a run's output is written come back when the terminal grows.
    scrollback: 100000,
    // Screen-reader mode would drop text that arrives as an input event rather than as key
    // presses, as from a phone's keyboard; the rows are made readable below instead.
    screenReaderMode: false,
    theme: { background: "#1d1f21", foreground: "#e6e6e6", cursor: "#e6e6e6" },
  });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open(screen);
  // The DOM renderer's rows are the screen's text; assistive technology may read them.
  screen.querySelector(".xterm-rows").removeAttribute("aria-hidden");
  screen.querySelector("textarea").setAttribute("aria-label", `${program}'s input`);

  const run = {
    output: [], errors: [], input: [], state: "running", exitStatus: null,
  };
  window.programRun = run;

  let lines = [];    // the lines typed and ended with Enter, each as bytes with its line feed
  let ended = false; // Ctrl-D on an empty line: the input ends after `lines`
  let line = [];     // the line being typed
  let shown = 0;     // how many bytes of the output the terminal shows
  let screenBytes = []; // everything the terminal was given since the run started
  let pending = "";  // keys that arrived while the program was running
  let generation = 0;

  // Every line on the screen at once: the page scrolls, not the terminal.
  function grow() {
    const needed = term.buffer.active.baseY + term.buffer.active.cursorY + 1;
    if (needed > term.rows) {
      term.resize(term.cols, needed);
    }
  }

  // A narrower or wider window: the run is shown again from its start at the new width, as it
  // would have come out on a terminal of that width.
  function fitWidth() {
    const size = fit.proposeDimensions();
    if (size && size.cols && Math.max(size.cols, 20) !== term.cols) {
      term.reset();
      term.resize(Math.max(size.cols, 20), 6);
      term.write(decoded(screenBytes), grow);
    }
  }

  function decoded(bytes) {
    let text = "";
    for (const byte of bytes) {
      text += String.fromCharCode(byte); // ISO-8859-1: each byte is the character of that number
    }
    return text;
  }

  function show(bytes) {
    screenBytes = screenBytes.concat(bytes);
    term.write(decoded(bytes), grow);
  }

  function describe() {
    screen.dataset.state = run.state;
    if (run.state === "running") {
      status.textContent = "Running…";
    } else if (run.state === "reading") {
      status.textContent = "Waiting for an answer: type it, then Enter.";
    } else if (run.exitStatus === null) {
      status.textContent = "The program stopped with an error.";
    } else {
      status.textContent = `The program ended with exit status ${run.exitStatus}.`;
    }
    if (!listing.hidden) {
      listing.textContent = byteListing.listing(run.output, run.state === "exited").join("\n");
    }
  }

  // One run of the program with `input` (lines of bytes); resolves to what it wrote and how it
  // ended.
  async function execute(input, inputEnds) {
    const module = await window.programCode; // compiled by the page's head
    const output = [];
    const errors = [];
    const instance = await createProgram({
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(module, imports).then((made) => done(made, module));
        return {};
      },
      stdin: () => null,
      // The filesystem layer hands over signed bytes.
      stdout: (byte) => output.push(byte & 0xff),
      stderr: (byte) => errors.push(byte & 0xff),
    });
    let next = 0;
    let offset = 0;
    const stdin = instance.FS.getStream(0);
    stdin.stream_ops = Object.assign({}, stdin.stream_ops, {
      read(stream, buffer, at, length) {
        if (next === input.length) {
          if (inputEnds) {
            return 0;
          }
          throw WAITING;
        }
        const current = input[next];
        const count = Math.min(length, current.length - offset);
        buffer.set(current.slice(offset, offset + count), at);
        offset += count;
        if (offset === current.length) {
          next += 1;
          offset = 0;
        }
        return count;
      },
    });
    try {
      const exitStatus = instance.callMain([]);
      return { output, errors, state: "exited", exitStatus };
    } catch (error) {
      if (error === WAITING) {
        return { output, errors, state: "reading", exitStatus: null };
      }
      console.warn(`${program}:`, error);
      return { output, errors, state: "exited", exitStatus: null };
    }
  }

  async function start() {
    const mine = ++generation;
    run.state = "running";
    describe();
    const result = await execute(lines, ended);
    if (mine !== generation) {
      return;
    }
    const output = result.output;
    const same = run.output.every((byte, at) => output[at] === byte);
    if (!same || output.length < shown) {
      // Only a changed program could write otherwise; show its run from the start.
      term.reset();
      screenBytes = [];
      shown = 0;
    }
    show(output.slice(shown).concat(result.errors.slice(run.errors.length)));
    shown = output.length;
    Object.assign(run, result, { input: lines.flat() });
    describe();
    if (run.state === "reading" && pending) {
      const keys = pending;
      pending = "";
      type(keys);
    }
  }

  // A key or a paste: echoed as the terminal shows it, sent as ISO-8859-1 once Enter ends it.
  function type(keys) {
    if (run.state === "running") {
      pending += keys;
      return;
    }
    if (run.state !== "reading" || keys.startsWith("\x1b")) {
      return; // the program has ended, or a cursor or function key
    }
    const characters = Array.from(keys);
    const echo = [];
    for (let i = 0; i < characters.length; i++) {
      const character = characters[i];
      if (character === "\r" || character === "\n") {
        if (character === "\n" && characters[i - 1] === "\r") {
          continue;
        }
        lines.push(line.concat(0x0a));
        line = [];
        show(echo.concat(0x0d, 0x0a));
        pending = characters.slice(i + 1).join("");
        start();
        return;
      } else if (character === "\x7f" || character === "\b") {
        if (line.length > 0) {
          line.pop();
          echo.push(0x08, 0x20, 0x08); // back, blank, back: as a terminal erases
        }
      } else if (character === "\x04") {
        if (line.length === 0) {
          ended = true;
          show(echo);
          start();
          return;
        }
      } else if (character === "\t" || character >= " ") {
        const code = character.codePointAt(0);
        const byte = code <= 0xff ? code : 0x3f; // "?" stands for what ISO-8859-1 lacks
        line.push(byte);
        echo.push(byte);
      }
    }
    show(echo);
  }

  function restart() {
    lines = [];
    ended = false;
    line = [];
    pending = "";
    shown = 0;
    screenBytes = [];
    Object.assign(run, { output: [], errors: [], input: [], exitStatus: null });
    term.reset();
    term.resize(term.cols, 6);
    start();
    term.focus();
  }

  term.onData(type);
  term.onResize(({ cols }) => {
    screen.dataset.cols = cols;
  });
  screen.dataset.cols = term.cols;
  again.addEventListener("click", restart);
  asBytes.addEventListener("change", () => {
    listing.hidden = !asBytes.checked;
    describe();
  });
  window.addEventListener("resize", fitWidth);
  fitWidth();
  start();
})();
