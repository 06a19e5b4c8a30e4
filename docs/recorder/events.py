"""Runs inside gdb (`gdb -batch -x docs/recorder/events.py PROGRAM`, started by docs/guides) and
records one run of a program of this repository, in the order in which things happen:

- every construction and destruction of an object of the program's classes, base-class parts
  included, with the object that causes it;
- every call of an operation of those classes, with the object that receives it, its arguments and
  the value it returns;
- every write to standard output and every read from standard input, with its bytes, at the moment
  the program makes it: both streams are made unbuffered before main's first line, so each stdio
  call or stream insertion reaches the system at once and is caught there;
- every release of an object's storage (operator delete), and main's return.

Objects are named as the code names them: a local of main by its name, a member by its field, a
heap object by the field that owns it (`vertices[0]`), found by walking main's locals.

The record's format is docs/recorder/events.json, which every event is checked against as it is
recorded. It reads the system calls' registers as x86-64 Linux passes them, so it records on that
platform only (the diagrams it makes are the same everywhere). Settings come from the environment:
TRACE_CLASSES (the class names, space-separated), TRACE_SOURCES (the program's folder),
TRACE_INPUT (a file for standard input), TRACE_STDOUT (where the program's standard output goes)
and TRACE_RECORD (the JSON record to write).
"""

import json
import math
import os
import subprocess

import gdb  # pylint: disable=import-error

CLASSES = os.environ["TRACE_CLASSES"].split()
SOURCES = os.path.realpath(os.environ["TRACE_SOURCES"]) + os.sep
INPUT = os.environ["TRACE_INPUT"]
STDOUT = os.environ["TRACE_STDOUT"]
RECORD = os.environ["TRACE_RECORD"]
UNBUFFERED = 2  # _IONBF
with open(
    os.path.join(os.path.dirname(os.path.realpath(__file__)), "events.json"), encoding="utf-8"
) as _format:
    FORMAT = json.load(_format)


def conforming(event):
    """`event`, once it is seen to have exactly the fields that events.json lists for its kind."""
    listed = FORMAT["events"].get(event["kind"])
    if listed is None:
        raise ValueError(f"the record's format has no event of kind {event['kind']}")
    required = {name for name in listed if not name.endswith("?")}
    allowed = required | {name[:-1] for name in listed if name.endswith("?")}
    fields = set(event) - {"kind"}
    if not required <= fields <= allowed:
        raise ValueError(
            f"a {event['kind']} event has the fields {sorted(fields)}, not those of "
            f"events.json: {sorted(listed)}"
        )
    return event


class Recorder:
    def __init__(self):
        self.events = []
        self.objects = []  # one dict per object, its index is its id
        self.live = {}  # (address, class) -> object id
        self.operations = {}  # breakpoint number -> (class, operation name, kind)
        self.returns = {}  # finish breakpoint -> event index of its call
        self.declarations = {}  # breakpoint number -> main's locals declared on that line
        self.pending = []  # locals whose declaration line was reached, not yet seen constructed
        self.syscall_entered = False
        self.syscall_arguments = None
        self.delete_breakpoints = set()
        self.main_entry = None
        self.main_return = None
        self.last_stop = None
        self.exited = False

    # --- objects ---------------------------------------------------------------------------

    def derives(self, derived, base):
        """True when class `derived` is `base` or has it as a (direct or indirect) base."""
        if derived == base:
            return True
        try:
            fields = gdb.lookup_type(derived).fields()
        except gdb.error:
            return False
        return any(
            f.is_base_class and self.derives(f.type.strip_typedefs().tag, base) for f in fields
        )

    def find(self, address, cls):
        """The live object at `address` of which `cls` is the class or a base."""
        found = [
            oid
            for (at, kind), oid in self.live.items()
            if at == address and self.derives(kind, cls)
        ]
        return found[-1] if found else None

    def create(self, address, cls, how):
        oid = len(self.objects)
        self.objects.append({"class": cls, "address": address, "path": None, "how": how})
        self.live[(address, cls)] = oid
        return oid

    def end(self, oid):
        obj = self.objects[oid]
        self.live.pop((obj["address"], obj["class"]), None)

    def name_objects(self):
        """Names every live object reachable from main's locals by the path that reaches it."""
        if all(self.objects[oid]["path"] for oid in self.live.values()):
            return
        frame = main_frame()
        if frame is None:
            return
        block = frame.block()
        while block is not None:
            for symbol in block:
                if symbol.is_variable and not symbol.is_argument:
                    try:
                        value = symbol.value(frame)
                    except gdb.error:
                        continue
                    self.walk(value, [symbol.name], False, 0)
            if block.function is not None:
                break
            block = block.superblock

    def walk(self, value, path, owned, depth):
        if depth > 12:
            return
        kind = value.type.strip_typedefs()
        if kind.code == gdb.TYPE_CODE_STRUCT:
            tag = kind.tag or str(kind)
            if tag in CLASSES and value.address is not None:
                oid = self.live.get((int(value.address), tag))
                if oid is not None and self.objects[oid]["path"] is None:
                    self.objects[oid]["path"] = path
            for field in kind.fields():
                if field.name is None:
                    continue
                if not any(name in str(field.type.strip_typedefs()) for name in CLASSES):
                    continue
                # Inside the standard library's types (std::array, std::unique_ptr) only the
                # indices and the pointer count; the fields of the program's classes are names.
                step = path + [field.name] if tag in CLASSES and not field.is_base_class else path
                self.walk(value[field], step, owned or tag.startswith("std::unique_ptr"), depth + 1)
        elif kind.code == gdb.TYPE_CODE_ARRAY:
            low, high = kind.range()
            for index in range(low, high + 1):
                self.walk(value[index], path + [f"[{index}]"], owned, depth + 1)
        elif kind.code == gdb.TYPE_CODE_PTR and owned and int(value) != 0:
            target = kind.target().strip_typedefs()
            if target.tag in CLASSES:
                pointee = value.dynamic_type
                self.walk(value.cast(pointee).dereference(), path + ["*"], False, depth + 1)

    # --- values ----------------------------------------------------------------------------

    def describe(self, value):
        """A value as the record keeps it: a number, a text, or a reference to an object."""
        kind = value.type.strip_typedefs()
        if kind.code == gdb.TYPE_CODE_FLT:
            number = float(value)
            # JSON has no infinities and no NaN.
            return {"double": number if math.isfinite(number) else repr(number)}
        if kind.code == gdb.TYPE_CODE_BOOL:
            return {"bool": bool(value)}
        if kind.code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_ENUM):
            return {"int": int(value)}
        if kind.code == gdb.TYPE_CODE_PTR:
            target = kind.target().strip_typedefs()
            if int(value) == 0:
                return {"null": True}
            if target.code == gdb.TYPE_CODE_INT and target.sizeof == 1:
                return {"text": value.string(encoding="latin-1")}
            if target.tag in CLASSES:
                oid = self.find(int(value), target.tag)
                if oid is not None:
                    return {"object": oid}
        return {"other": str(value)}

    # --- events ----------------------------------------------------------------------------

    def caller(self, skip=None):
        """The object whose operation is running (or "main"), skipping the frame `skip` and any
        frame of a deleting destructor, which only hands the object over to operator delete."""
        frame = gdb.newest_frame()
        while frame is not None:
            if frame != skip:
                owner = frame_object(frame)
                if owner is not None:
                    oid = self.find(*owner)
                    if oid is not None:
                        return oid
                if frame.name() == "main":
                    return "main"
            frame = frame.older()
        return "main"

    def add(self, event):
        self.events.append(conforming(event))
        return len(self.events) - 1

    def settle_declarations(self, constructing=None):
        """A local whose line has run without its constructor being called was initialized in
        place (a constant-initialized or trivial constructor has no code to call)."""
        for local in self.pending:
            if constructing == (local["address"], local["class"]):
                continue
            if self.find(local["address"], local["class"]) is None:
                oid = self.create(local["address"], local["class"], "in place")
                self.objects[oid]["path"] = [local["name"]]
                self.add(
                    {
                        "kind": "construct",
                        "object": oid,
                        "by": "main",
                        "base": False,
                        "class": local["class"],
                        "arguments": [],
                        "inplace": True,
                    }
                )
        self.pending = []

    def on_operation(self, number):
        cls, name, kind = self.operations[number]
        frame = gdb.newest_frame()
        # gdb sets a destructor's breakpoint on its deleting variant too, which only runs the
        # destructor itself and then operator delete: both are recorded on their own.
        if (frame.function().linkage_name or "").endswith("D0Ev"):
            return
        this = int(frame.read_var("this"))
        arguments = []
        for symbol in frame.block():
            # The compiler's own hidden arguments (`__in_chrg`) are no part of the call.
            if symbol.is_argument and symbol.name != "this" and not symbol.name.startswith("__"):
                arguments.append(self.describe(symbol.value(frame)))
        if kind == "constructor":
            self.settle_declarations((this, cls))
            owner = self.find(this, cls)
            base = owner is not None and self.objects[owner]["class"] != cls
            by = self.caller(skip=frame)
            if not base:
                owner = self.create(this, cls, "constructor")
            index = self.add(
                {
                    "kind": "construct",
                    "object": owner,
                    "by": by,
                    "base": base,
                    "class": cls,
                    "arguments": arguments,
                }
            )
        else:
            self.settle_declarations()
            owner = self.find(this, cls)
            if owner is None:
                owner = self.create(this, cls, "unseen")
            by = self.caller(skip=frame)
            base = self.objects[owner]["class"] != cls
            event = "destruct" if kind == "destructor" else "call"
            index = self.add(
                {
                    "kind": event,
                    "object": owner,
                    "by": by,
                    "base": base,
                    "class": cls,
                    "operation": name,
                    "arguments": arguments,
                }
            )
        finish = gdb.FinishBreakpoint(frame, internal=True)
        self.returns[finish] = index

    def on_return(self, finish):
        index = self.returns.pop(finish)
        call = self.events[index]
        value = finish.return_value
        event = {"kind": "return", "call": index, "object": call["object"], "to": call["by"]}
        if value is not None and call["kind"] == "call":
            event["value"] = self.describe(value)
        self.add(event)

    def on_syscall(self):
        registers = {
            name: int(gdb.parse_and_eval(f"${name}"))
            for name in ("rdi", "rsi", "rdx", "rax", "orig_rax")
        }
        self.syscall_entered = not self.syscall_entered
        if self.syscall_entered:
            self.syscall_arguments = registers
            return
        call = self.syscall_arguments
        count = registers["rax"]
        reading = call["orig_rax"] == 0
        if count <= 0 or call["rdi"] != (0 if reading else 1):
            return
        data = bytes(gdb.selected_inferior().read_memory(call["rsi"], count))
        self.settle_declarations()
        by = self.caller()
        if reading:
            self.add({"kind": "read", "by": by, "text": data.decode("latin-1")})
        else:
            self.add({"kind": "write", "by": by, "text": data.decode("latin-1"), **writing_api()})

    def on_delete(self):
        address = int(gdb.parse_and_eval("$rdi"))
        self.settle_declarations()
        # The complete object at that address: the one that is not a member of another.
        candidates = [oid for (at, _), oid in self.live.items() if at == address]
        if not candidates:
            return
        oid = min(candidates)
        self.add({"kind": "delete", "object": oid, "by": self.caller()})
        for other in candidates:
            self.end(other)

    def on_main(self):
        frame = gdb.newest_frame()
        for stream in ("stdout", "stdin"):
            gdb.execute(
                f"call (int) setvbuf(*(void**)&{stream}, (char*)0, {UNBUFFERED}, (unsigned long)0)",
                to_string=True,
            )
        gdb.execute("catch syscall read write", to_string=True)
        for name in ("_ZdlPvm", "_ZdlPv"):
            self.delete_breakpoints.add(gdb.Breakpoint(name, internal=True).number)
        # main returns into the C library, which then calls exit.
        self.main_return = gdb.Breakpoint("exit", internal=True)
        # Each local of main, at its declaration's line, in case its construction runs no code.
        lines = {}
        block = frame.block()
        while block.function is None:
            block = block.superblock
        for symbol in all_locals(block):
            kind = symbol.type.strip_typedefs()
            if kind.code == gdb.TYPE_CODE_STRUCT and kind.tag in CLASSES:
                lines.setdefault(symbol.line, []).append(symbol)
        here = frame.find_sal().line
        for line, symbols in lines.items():
            locals_here = [
                {
                    "name": s.name,
                    "class": s.type.strip_typedefs().tag,
                    "address": int(s.value(frame).address),
                }
                for s in symbols
            ]
            if line == here:
                self.pending += locals_here
            else:
                bp = gdb.Breakpoint(f"{frame.find_sal().symtab.filename}:{line}", internal=True)
                self.declarations[bp.number] = locals_here

    def handle(self, event):
        if not isinstance(event, gdb.BreakpointEvent):
            return
        for bp in event.breakpoints:
            # A finish breakpoint is gone once it has stopped; only its return value is left.
            if bp in self.returns:
                self.on_return(bp)
            elif bp.type == gdb.BP_CATCHPOINT:
                self.on_syscall()
            elif bp is self.main_return:
                self.settle_declarations()
                self.add({"kind": "exit"})
                bp.enabled = False
            elif bp.number in self.operations:
                self.on_operation(bp.number)
            elif bp.number in self.delete_breakpoints:
                self.on_delete()
            elif bp.number in self.declarations:
                self.settle_declarations()
                self.pending += self.declarations[bp.number]
            elif bp is self.main_entry:
                self.on_main()
        self.name_objects()


def all_locals(block):
    """main's locals, nested blocks included, in declaration order."""
    found = []
    for symbol in block:
        if symbol.is_variable and not symbol.is_argument:
            found.append(symbol)
    # gdb shows the innermost block at the current line; main's first line is in its outer block,
    # so walk its nested blocks through the function's global block's children.
    return sorted(found + nested_locals(block), key=lambda s: s.line)


def nested_locals(block):
    found = []
    start, end = block.start, block.end
    pc = start
    seen = set()
    while pc < end:
        inner = gdb.block_for_pc(pc)
        if inner is not None and inner.start not in seen and inner != block:
            seen.add(inner.start)
            candidate = inner
            while candidate is not None and candidate != block:
                for symbol in candidate:
                    if symbol.is_variable and not symbol.is_argument:
                        found.append(symbol)
                candidate = candidate.superblock
        pc += 1
    unique = {}
    for symbol in found:
        unique[(symbol.name, symbol.line)] = symbol
    return list(unique.values())


def main_frame():
    frame = gdb.newest_frame()
    while frame is not None and frame.name() != "main":
        frame = frame.older()
    return frame


def in_sources(frame):
    function = frame.function()
    return (
        function is not None
        and function.symtab is not None
        and os.path.realpath(function.symtab.fullname()).startswith(SOURCES)
    )


def frame_object(frame):
    """(address, class) of the object whose operation runs in `frame`, if it is one of ours."""
    function = frame.function()
    if function is None or not in_sources(frame):
        return None
    linkage = function.linkage_name or ""
    if linkage.endswith("D0Ev"):
        return None
    name = frame.name() or ""
    cls = name.split("::")[0]
    if cls not in CLASSES:
        return None
    try:
        return int(frame.read_var("this")), cls
    except (gdb.error, ValueError):
        return None


def writing_api():
    """How the program wrote: the library function its code called, and that line of its code
    (the compiler may call fwrite where the code says fputs)."""
    frame = gdb.newest_frame()
    called = None
    while frame is not None and not in_sources(frame):
        called = frame
        frame = frame.older()
    name = called.name() if called is not None else ""
    line = ""
    if frame is not None:
        where = frame.find_sal()
        try:
            with open(where.symtab.fullname(), encoding="utf-8") as source:
                line = source.read().split("\n")[where.line - 1].strip()
        except (OSError, IndexError, AttributeError):
            pass
    return {"called": name, "line": line}


def operations():
    """The program's operations: (linkage name, class, operation, kind), one for each address.
    Deleting destructors are left out: they only run the destructor, then operator delete."""
    program = gdb.current_progspace().filename
    listing = subprocess.run(
        ["nm", "--defined-only", program], check=True, capture_output=True, text=True
    ).stdout.split("\n")
    readable = subprocess.run(
        ["nm", "-C", "--defined-only", program], check=True, capture_output=True, text=True
    ).stdout.split("\n")
    found = {}
    for raw, demangled in zip(listing, readable, strict=True):
        parts = raw.split(" ", 2)
        if len(parts) != 3 or parts[1] not in "TtWw" or parts[2].endswith("D0Ev"):
            continue
        name = demangled.split(" ", 2)[2]
        cls, _, rest = name.partition("::")
        if cls not in CLASSES or not rest:
            continue
        operation = rest.split("(")[0]
        if operation == cls:
            kind = "constructor"
        elif operation == "~" + cls:
            kind = "destructor"
        else:
            kind = "operation"
        found.setdefault(parts[0], (parts[2], cls, operation, kind))
    return list(found.values())


def record():
    gdb.execute("set pagination off")
    gdb.execute("set confirm off")
    recorder = Recorder()
    for linkage, cls, operation, kind in operations():
        bp = gdb.Breakpoint(linkage, internal=True)
        recorder.operations[bp.number] = (cls, operation, kind)
    recorder.main_entry = gdb.Breakpoint("main", internal=True)

    def stopped(event):
        recorder.last_stop = event

    def exited(event):
        recorder.exited = True
        recorder.exit_code = getattr(event, "exit_code", None)

    gdb.events.stop.connect(stopped)
    gdb.events.exited.connect(exited)
    gdb.execute(f"run < '{INPUT}' > '{STDOUT}'", to_string=True)
    while not recorder.exited:
        recorder.handle(recorder.last_stop)
        gdb.execute("continue", to_string=True)
    for obj in recorder.objects:
        obj.pop("address")
    with open(RECORD, "w", encoding="utf-8") as out:
        json.dump(
            {"objects": recorder.objects, "events": recorder.events, "exit": recorder.exit_code},
            out,
            indent=1,
            allow_nan=False,
        )


record()
