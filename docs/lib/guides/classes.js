// A guide's class diagram, drawn from the program's code (`<!-- begin generated classes -->`).
//
// Every header in <program>/include declares the class it is named after, and the source file of
// the same name in <program>/src defines its operations. clang++ parses both and dumps their
// syntax trees as JSON. The diagram uses UML's notation: an attribute as `name : Type = default
// value`, an operation as `name(parameter : Type) : Result`, a `const` operation marked
// `{query}`, and in front of an operation its stereotypes («virtual», «override», «deleted»,
// «default», «hides Base::name»). It shows each class's bases, and the relations that the member
// types make: a std::unique_ptr, or an array of them, is ownership (composition); a raw pointer
// to another class of the program is a plain association; a member object of such a class is
// contained (composition too, held by value). A member drawn as a relation is named on it, with
// its default value, and not listed again in its class. Of the classes related to the same
// class, every second one is drawn below it rather than beside the first, so that the picture
// grows down, not across.
//
// Multiplicities follow the code. A pointer may be null: 0..1. A member object is always there.
// Owning pointers are all there (1, or the array's N) only when every constructor gives each one
// an object (std::make_unique or new, in its member initializer list or through the member's
// default value) and no operation but the destructor may change them; otherwise each may be
// empty: 0..1, or 0..N.
"use strict";

const { execFileSync } = require("child_process");
const fs = require("fs");
const path = require("path");

const { escape } = require("../mermaid.js");
const { ROOT } = require("../programs.js");

const VISIBILITY = { public: "+", protected: "#", private: "-" };

// The JSON syntax trees of the declarations in `file` whose names contain `name`.
function syntaxTrees(file, name, header) {
  const dump = execFileSync(
    "clang++",
    [
      "-std=c++17",
      "-fsyntax-only",
      "-Xclang",
      "-ast-dump=json",
      "-Xclang",
      `-ast-dump-filter=${name}`,
      "-I",
      path.join(path.dirname(path.dirname(file)), "include"),
      ...(header ? ["-x", "c++-header"] : []),
      file,
    ],
    { encoding: "utf8", maxBuffer: 1 << 28 },
  );
  // The filter writes one JSON document for each such declaration, one after the other.
  const trees = [];
  let depth = 0;
  let start = -1;
  let inString = false;
  for (let at = 0; at < dump.length; at++) {
    const c = dump[at];
    if (inString) {
      if (c === "\\") at += 1;
      else if (c === '"') inString = false;
    } else if (c === '"') {
      inString = true;
    } else if (c === "{") {
      if (depth === 0) start = at;
      depth += 1;
    } else if (c === "}") {
      depth -= 1;
      if (depth === 0) trees.push(JSON.parse(dump.slice(start, at + 1)));
    }
  }
  return trees;
}

// The node and every node below it.
function* walk(node) {
  yield node;
  for (const child of node.inner || []) yield* walk(child);
}

// A C++ type as the code spells it: `Conta *` is written `Conta*`.
function spelled(type) {
  return type.replace(/ ([*&]+)/g, "$1");
}

// `double` from `double () const`: what comes before the parameter list.
function returnType(functionType) {
  let depth = 0;
  for (let at = functionType.length - 1; at >= 0; at--) {
    if (functionType[at] === ")") depth += 1;
    else if (functionType[at] === "(") {
      depth -= 1;
      if (depth === 0) return functionType.slice(0, at).trim();
    }
  }
  return "";
}

// The expression of a data member's default value, or null.
function defaultValue(field) {
  return field.hasInClassInitializer ? field.inner[0] : null;
}

// One operation: its parameters, its result and what kind of operation it is.
function operation(node, access) {
  const parameters = (node.inner || [])
    .filter((p) => p.kind === "ParmVarDecl")
    .map((p) => [p.name, spelled(p.type.qualType)].filter(Boolean).join(" : "))
    .join(", ");
  const method = node.kind === "CXXMethodDecl";
  const notes = [];
  const attributes = new Set((node.inner || []).map((child) => child.kind));
  if (attributes.has("OverrideAttr")) notes.push("override");
  else if (node.virtual) notes.push("virtual");
  if (node.explicitlyDeleted) notes.push("deleted");
  else if (node.explicitlyDefaulted) notes.push("default");
  return {
    access,
    name: node.name,
    parameters,
    notes,
    method,
    result: method ? spelled(returnType(node.type.qualType)) : "",
    query: method && node.type.qualType.endsWith(" const"),
  };
}

// The class's members, in the order declared, and its bases.
function describe(record, headerText) {
  let access = record.tagUsed === "struct" ? "public" : "private";
  const members = [];
  for (const node of record.inner || []) {
    if (node.kind === "AccessSpecDecl") {
      access = node.access;
    } else if (node.isImplicit) {
      continue;
    } else if (node.kind === "FieldDecl") {
      let value = defaultValue(node);
      if (value !== null) {
        // As the code spells it (`0.0`, not the value 0).
        const { begin, end } = value.range;
        value = Buffer.from(headerText)
          .slice(begin.offset, end.offset + end.tokLen)
          .toString();
      }
      members.push({ access, name: node.name, type: spelled(node.type.qualType), default: value });
    } else if (["CXXConstructorDecl", "CXXDestructorDecl", "CXXMethodDecl"].includes(node.kind)) {
      members.push(operation(node, access));
    }
  }
  return { members, bases: (record.bases || []).map((base) => base.type.qualType) };
}

// Marks each operation that hides, rather than overrides, an operation of its base.
function noteHiding(classes) {
  for (const { members, bases } of Object.values(classes)) {
    for (const member of members) {
      if (!member.method || member.notes.length > 0) continue;
      for (const base of bases) {
        const hidden = ((classes[base] || {}).members || []).filter(
          (m) => m.method && m.name === member.name,
        );
        if (hidden.length > 0 && !hidden[0].notes.includes("virtual")) {
          member.notes.push(`hides ${base}::${member.name}`);
        }
      }
    }
  }
}

// A member's line in its class's box. Mermaid reads the visibility from a line's first
// character, so that one stays as it is.
function memberLine(member) {
  const visibility = VISIBILITY[member.access];
  if ("type" in member) {
    const value = member.default ? ` = ${member.default}` : "";
    return visibility + escape(`${member.name} : ${member.type}${value}`);
  }
  // Mermaid writes the result after a colon, as UML does.
  const result = member.result ? ` ${member.result}` : "";
  const query = member.query ? " {query}" : "";
  const line = `${member.name}(${member.parameters})${result}${query}`;
  if (member.notes.length === 0) {
    return visibility + escape(line);
  }
  // UML writes a feature's stereotypes in front of it. Mermaid shows a line that does not begin
  // with a visibility as it is written, the visibility included.
  return escape(`«${member.notes.join(", ")}» ${visibility}${line}`);
}

// [kind, target, count] for a member of type `type` that refers to a class in `classes`, or null.
function relation(type, classes) {
  const patterns = [
    [/^std::array<std::unique_ptr<(\w+)>, (\d+)>$/, "owns"],
    [/^std::unique_ptr<(\w+)>()$/, "owns"],
    [/^std::array<(\w+), (\d+)>$/, "contains"],
    [/^(?:const )?(\w+)\*()$/, "points to"],
    [/^(\w+)()$/, "contains"],
  ];
  for (const [pattern, kind] of patterns) {
    const match = pattern.exec(type);
    if (match && Object.hasOwn(classes, match[1])) return [kind, match[1], Number(match[2] || "1")];
  }
  return null;
}

// How many owning pointers the initializer `expression` gives an object of their own.
function objectsGiven(expression) {
  if (!expression) return 0;
  if (expression.kind === "ExprWithCleanups") return objectsGiven(expression.inner[0]);
  if (expression.kind === "InitListExpr") {
    return (expression.inner || []).reduce((sum, element) => sum + objectsGiven(element), 0);
  }
  for (const node of walk(expression)) {
    if (node.kind === "CXXNewExpr" || (node.referencedDecl || {}).name === "make_unique") return 1;
  }
  return 0;
}

const hasBody = (node) => (node.inner || []).some((child) => child.kind === "CompoundStmt");

// True when every object of the class holds an object in each of the `count` owning pointers of
// `field`: every constructor gives each one an object, no operation but the destructor may
// change them, and the class cannot be moved from.
function alwaysFull(record, definitions, field, count) {
  const name = record.name;
  const fallback = defaultValue(record.inner.find((node) => node.name === field));
  const copying = new RegExp(`^void \\((const ${name} &|${name} &&)\\)$`);
  const constructors = record.inner.filter(
    (n) =>
      n.kind === "CXXConstructorDecl" &&
      !n.isImplicit &&
      !n.explicitlyDeleted &&
      !copying.test(n.type.qualType),
  );
  const bodies = new Map();
  for (const tree of definitions) {
    for (const n of walk(tree)) {
      if (n.kind === "CXXConstructorDecl" && n.name === name && hasBody(n)) {
        bodies.set(n.type.qualType, n);
      }
    }
  }
  const given = constructors.map((constructor) => {
    const body = bodies.get(constructor.type.qualType) || {};
    const initializers = (body.inner || [])
      .filter((c) => c.kind === "CXXCtorInitializer" && (c.anyInit || {}).name === field)
      .map((c) => c.inner[0]);
    return objectsGiven(initializers.length > 0 ? initializers[0] : fallback);
  });
  if (constructors.length === 0) given.push(objectsGiven(fallback)); // the implicit one
  if (Math.min(...given) < count) return false;
  // A move leaves the pointers of the object moved from empty.
  const moving = new RegExp(`^(void|${name} &) \\(${name} &&\\)$`);
  if (
    record.inner.some(
      (n) =>
        !n.isImplicit &&
        ["CXXConstructorDecl", "CXXMethodDecl"].includes(n.kind) &&
        moving.test(n.type.qualType) &&
        !n.explicitlyDeleted,
    )
  ) {
    return false;
  }
  const data = record.definitionData || {};
  if (["moveCtor", "moveAssign"].some((move) => (data[move] || {}).needsImplicit)) return false;
  for (const tree of definitions) {
    for (const method of walk(tree)) {
      if (
        method.kind === "CXXMethodDecl" &&
        !method.type.qualType.endsWith(" const") &&
        hasBody(method)
      ) {
        for (const node of walk(method)) {
          if (node.kind === "MemberExpr" && node.name === field) return false;
        }
      }
    }
  }
  return true;
}

// The members and bases of class `name`, from its header; and the syntax trees of its
// operations' definitions, from its source file.
function readClass(program, name) {
  const header = path.join(ROOT, program, "include", `${name}.h`);
  const record = syntaxTrees(header, name, true).find(
    (tree) => tree.kind === "CXXRecordDecl" && tree.name === name && tree.completeDefinition,
  );
  if (!record) throw new Error(`${program}/include/${name}.h does not define class ${name}`);
  const source = path.join(ROOT, program, "src", `${name}.cpp`);
  const definitions = fs.existsSync(source) ? syntaxTrees(source, name, false) : [record];
  return { record, definitions, description: describe(record, fs.readFileSync(header, "utf8")) };
}

function diagram(program) {
  const names = fs
    .readdirSync(path.join(ROOT, program, "include"))
    .filter((file) => file.endsWith(".h"))
    .map((file) => file.slice(0, -2))
    .sort();
  const read = Object.fromEntries(names.map((name) => [name, readClass(program, name)]));
  const classes = Object.fromEntries(names.map((name) => [name, read[name].description]));
  noteHiding(classes);
  const lines = ["```mermaid", "classDiagram"];
  const relations = [];
  const wholes = {}; // for each class, how many relations end at it so far
  for (const [name, { members, bases }] of Object.entries(classes)) {
    const { record, definitions } = read[name];
    const grouped = new Map();
    const listed = [];
    for (const member of members) {
      const found = "type" in member ? relation(member.type, classes) : null;
      if (!found) {
        listed.push(member);
        continue;
      }
      const [kind, target, count] = found;
      let least = count;
      if (kind === "points to") {
        least = 0; // a pointer may be null
      } else if (kind === "owns" && !alwaysFull(record, definitions, member.name, count)) {
        least = 0;
      }
      const role = member.name + (member.default ? ` = ${member.default}` : "");
      const key = `${kind}\n${target}`;
      if (!grouped.has(key)) grouped.set(key, []);
      grouped.get(key).push([role, least, count]);
    }
    lines.push(
      `    class ${name} {`,
      ...listed.map((member) => `        ${memberLine(member)}`),
      "    }",
    );
    relations.push(...bases.map((base) => `    ${base} <|-- ${name}`));
    for (const [key, ends] of grouped) {
      const [kind, target] = key.split("\n");
      const least = ends.reduce((sum, end) => sum + end[1], 0);
      const most = ends.reduce((sum, end) => sum + end[2], 0);
      const multiplicity = least === most ? String(most) : `${least}..${most}`;
      // An open arrow already says "points to"; the two kinds of composition share the filled
      // diamond, so their labels say which one they are.
      const roles = ends.map((end) => end[0]).join(", ");
      const label = escape(kind === "points to" ? roles : `${kind} ${roles}`);
      // The layout puts a relation's first class above its second. Of the classes related to
      // the same class, every second one is put below it, so that they stack rather than stand
      // side by side and make the picture too wide to read.
      wholes[target] = (wholes[target] || 0) + 1;
      if (wholes[target] % 2) {
        const arrow = kind === "points to" ? "-->" : "*--";
        relations.push(`    ${name} ${arrow} "${multiplicity}" ${target} : ${label}`);
      } else {
        const arrow = kind === "points to" ? "<--" : "--*";
        relations.push(`    ${target} "${multiplicity}" ${arrow} ${name} : ${label}`);
      }
    }
  }
  return [...lines, ...relations, "```"].join("\n");
}

module.exports = [{ kind: "classes", generate: (program) => diagram(program) }];
