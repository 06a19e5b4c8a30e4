"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");

const { checkRecord } = require("../lib/events.js");

// A small run: main makes a box, asks its volume and writes it, then the box ends.
function record() {
  return {
    objects: [{ class: "Caixa", path: ["cA"], how: "constructor" }],
    events: [
      {
        kind: "construct",
        object: 0,
        by: "main",
        base: false,
        class: "Caixa",
        arguments: [{ double: 10 }, { double: 3 }, { double: 6 }],
      },
      { kind: "return", call: 0, object: 0, to: "main" },
      {
        kind: "call",
        object: 0,
        by: "main",
        base: false,
        class: "Caixa",
        operation: "calcularVolume",
        arguments: [],
      },
      { kind: "return", call: 2, object: 0, to: "main", value: { double: 180 } },
      { kind: "write", by: "main", text: "180\n", called: "write", line: "std::cout << v;" },
      {
        kind: "destruct",
        object: 0,
        by: "main",
        base: false,
        class: "Caixa",
        operation: "~Caixa",
        arguments: [],
      },
      { kind: "exit" },
    ],
    exit: 0,
  };
}

test("a record of the format passes as it is", () => {
  assert.deepEqual(checkRecord(record(), "r"), record());
});

const broken = [
  [
    "an event of a kind the format lacks",
    (r) => {
      r.events[6].kind = "jump";
    },
    /event 6 \(jump\): not a kind/,
  ],
  [
    "a missing field",
    (r) => {
      delete r.events[4].line;
    },
    /event 4 \(write\): the field line is missing/,
  ],
  [
    "a field the format lacks",
    (r) => {
      r.events[2].extra = 1;
    },
    /a field the format lacks: extra/,
  ],
  [
    "an object that is not in the record",
    (r) => {
      r.events[2].object = 5;
    },
    /field object: 5 is not/,
  ],
  [
    "a caller that is neither main nor an object",
    (r) => {
      r.events[0].by = "gp";
    },
    /field by: "gp" is not/,
  ],
  [
    "a return to a call not yet made",
    (r) => {
      r.events[1].call = 3;
    },
    /field call: 3 is not/,
  ],
  [
    "a value of no known kind",
    (r) => {
      r.events[3].value = { float: 1 };
    },
    /is not a value/,
  ],
  [
    "a value of the wrong type",
    (r) => {
      r.events[0].arguments[0] = { int: 1.5 };
    },
    /is not a value/,
  ],
  [
    "an end, which only the reader adds",
    (r) => {
      r.events[5] = { kind: "end", object: 0, by: "main" };
    },
    /event 5 \(end\): not a kind/,
  ],
  [
    "an object without its class",
    (r) => {
      delete r.objects[0].class;
    },
    /object 0: the field class/,
  ],
];
for (const [what, spoil, message] of broken) {
  test(`a record is refused for ${what}`, () => {
    const spoilt = record();
    spoil(spoilt);
    assert.throws(
      () => checkRecord(spoilt, "the record of boxvolume"),
      (error) =>
        error.message.startsWith("the record of boxvolume, ") && message.test(error.message),
    );
  });
}

test("derived ends are allowed where the reader has added them", () => {
  const completed = record();
  completed.events.splice(6, 0, { kind: "end", object: 0, by: "main" });
  assert.ok(checkRecord(completed, "r", { derived: true }));
});

test("non-finite doubles are written as words, as JSON has no numbers for them", () => {
  const r = record();
  r.events[3].value = { double: "-inf" };
  assert.ok(checkRecord(r, "r"));
  r.events[3].value = { double: "infinity" };
  assert.throws(() => checkRecord(r, "r"), /is not a value/);
});
