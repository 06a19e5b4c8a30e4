// Reading a recorded run (docs/recorder/events.py writes it): the record is checked against the
// format that docs/recorder/events.json states, which the recorder checks what it writes against
// too, so that neither side can drift from the other.
"use strict";

const FORMAT = require("../recorder/events.json");

const VALUE_KINDS = {
  double: (v) => typeof v === "number" || ["inf", "-inf", "nan"].includes(v),
  int: Number.isInteger,
  bool: (v) => typeof v === "boolean",
  text: (v) => typeof v === "string",
  object: null, // checked as an object reference
  null: (v) => v === true,
  other: (v) => typeof v === "string",
};

class RecordError extends Error {}

// check(type, value, what, index) throws, naming `what`, when the value is not of the type; an
// event's reference is to an event before `index`.
function checker(record) {
  const fail = (what, message) => {
    throw new RecordError(`${what}: ${message}`);
  };
  const isObject = (v) => Number.isInteger(v) && v >= 0 && v < record.objects.length;
  const value = (v, what) => {
    const keys = v && typeof v === "object" ? Object.keys(v) : [];
    if (keys.length !== 1 || !Object.hasOwn(VALUE_KINDS, keys[0])) {
      fail(what, `${JSON.stringify(v)} is not a value (${FORMAT.types.value})`);
    }
    const test = VALUE_KINDS[keys[0]] || isObject;
    if (!test(v[keys[0]])) fail(what, `${JSON.stringify(v)} is not a value`);
  };
  return (type, v, what, index) => {
    const ok = {
      object: () => isObject(v),
      caller: () => v === "main" || isObject(v),
      event: () => Number.isInteger(v) && v >= 0 && v < index,
      value: () => (value(v, what), true),
      values: () => Array.isArray(v) && v.every((item) => (value(item, what), true)),
      path: () => v === null || (Array.isArray(v) && v.every((s) => typeof s === "string")),
      text: () => typeof v === "string",
      string: () => typeof v === "string",
      boolean: () => typeof v === "boolean",
      integer: () => v === null || Number.isInteger(v),
    }[type];
    if (!ok) fail(what, `the format names an unknown type ${type}`);
    if (!ok()) fail(what, `${JSON.stringify(v)} is not ${FORMAT.types[type]}`);
  };
}

// Fields as the format lists them: { name: { type, optional } }.
function fieldsOf(listed) {
  return Object.fromEntries(
    Object.entries(listed).map(([name, type]) => {
      const optional = name.endsWith("?");
      return [optional ? name.slice(0, -1) : name, { type, optional }];
    }),
  );
}

function checkFields(item, listed, what, check, index) {
  const fields = fieldsOf(listed);
  for (const name of Object.keys(item)) {
    if (!Object.hasOwn(fields, name))
      throw new RecordError(`${what}: a field the format lacks: ${name}`);
  }
  for (const [name, { type, optional }] of Object.entries(fields)) {
    if (!Object.hasOwn(item, name)) {
      if (!optional) throw new RecordError(`${what}: the field ${name} is missing`);
    } else {
      check(type, item[name], `${what}, field ${name}`, index);
    }
  }
}

// The record `record` (parsed JSON) of a run, named `where` in errors, once checked; events of
// the derived kinds are allowed only when `derived` is true.
function checkRecord(record, where, { derived = false } = {}) {
  if (
    !record ||
    typeof record !== "object" ||
    !Array.isArray(record.objects) ||
    !Array.isArray(record.events)
  ) {
    throw new RecordError(`${where}: not a record: it has no objects and events`);
  }
  const check = checker(record);
  const topLevel = Object.fromEntries(
    Object.keys(FORMAT.record).map((name) => [
      name,
      name === "exit" ? FORMAT.record.exit : "array",
    ]),
  );
  for (const name of Object.keys(record)) {
    if (!Object.hasOwn(topLevel, name))
      throw new RecordError(`${where}: a field the format lacks: ${name}`);
  }
  check("integer", record.exit, `${where}, exit`);
  record.objects.forEach((object, index) =>
    checkFields(object, FORMAT.object, `${where}, object ${index}`, check, index),
  );
  record.events.forEach((event, index) => {
    const what = `${where}, event ${index} (${event && event.kind})`;
    const kinds = derived ? { ...FORMAT.events, ...FORMAT.derived } : FORMAT.events;
    if (!event || !Object.hasOwn(kinds, event.kind)) {
      throw new RecordError(`${what}: not a kind of event the format names`);
    }
    const { kind, ...fields } = event;
    checkFields(fields, kinds[kind], what, check, index);
  });
  return record;
}

module.exports = { FORMAT, RecordError, checkRecord };
