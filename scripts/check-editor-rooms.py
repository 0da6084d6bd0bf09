#!/usr/bin/env python3
"""Checks the editor's rooms: the sub-folders of editor/, each holding one job of the window.

The rooms and their order, lowest first, are the list MORTHWICK_EDITOR_ROOMS in
editor/CMakeLists.txt. A file of the editor may include the files of its own room and of the
rooms before it in that list, never of a room after it, and includes another file of the
editor only as "room/File.h" (the one way the whole tree writes it). Every file of the editor
sits in a listed room, and no chain of includes between its files comes back to where it began.

Prints the rooms with the rooms each includes from (and how many includes), then exits non-zero
with each fault when there is one.

    scripts/check-editor-rooms.py            the graph of rooms and the check
    scripts/check-editor-rooms.py --files    also every include from one room into another
"""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
EDITOR = ROOT / "editor"
SOURCE_SUFFIXES = {".h", ".cpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
ROOM_LIST = re.compile(r"set\(\s*MORTHWICK_EDITOR_ROOMS\s+([^)]*)\)")


def read_rooms():
    text = (EDITOR / "CMakeLists.txt").read_text(encoding="utf-8")
    text = re.sub(r"#[^\n]*", "", text)
    match = ROOM_LIST.search(text)
    if match is None:
        sys.exit("editor/CMakeLists.txt does not set MORTHWICK_EDITOR_ROOMS")
    return match.group(1).split()


def strip_comments(text):
    # An include written in a comment is no include.
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.DOTALL)
    return re.sub(r"//[^\n]*", "", text)


def find_cycle(edges):
    """One chain of includes that comes back to its start, or None."""
    unvisited, on_path, done = 0, 1, 2
    state = {node: unvisited for node in edges}
    path = []

    def visit(node):
        state[node] = on_path
        path.append(node)
        for target in sorted(edges[node]):
            if state[target] == on_path:
                return path[path.index(target):] + [target]
            if state[target] == unvisited:
                cycle = visit(target)
                if cycle:
                    return cycle
        path.pop()
        state[node] = done
        return None

    for node in sorted(edges):
        if state[node] == unvisited:
            cycle = visit(node)
            if cycle:
                return cycle
    return None


def main():
    list_files = "--files" in sys.argv[1:]
    rooms = read_rooms()
    rank = {room: index for index, room in enumerate(rooms)}
    faults = []

    files = {}  # "room/File.h" -> room
    for path in sorted(EDITOR.rglob("*")):
        if not path.is_file() or path.suffix not in SOURCE_SUFFIXES:
            continue
        relative = path.relative_to(EDITOR)
        if len(relative.parts) != 2 or relative.parts[0] not in rank:
            faults.append(f"editor/{relative.as_posix()} sits in no room of {' '.join(rooms)}")
            continue
        files[relative.as_posix()] = relative.parts[0]

    by_name = {}
    for name in files:
        by_name.setdefault(Path(name).name, []).append(name)

    edges = {name: set() for name in files}
    room_edges = {room: {} for room in rooms}
    crossings = []
    for name, room in files.items():
        text = strip_comments((EDITOR / name).read_text(encoding="utf-8"))
        for included in INCLUDE.findall(text):
            if included in files:
                target = included
            elif Path(included).name in by_name:
                faults.append(f"editor/{name} includes \"{included}\": write it as "
                              + " or ".join(f'"{f}"' for f in by_name[Path(included).name]))
                continue
            else:
                continue  # the engine, the processor or the framework
            edges[name].add(target)
            target_room = files[target]
            if target_room == room:
                continue
            room_edges[room][target_room] = room_edges[room].get(target_room, 0) + 1
            crossings.append((name, target))
            if rank[target_room] > rank[room]:
                faults.append(f"editor/{name} ({room}) includes \"{target}\" from {target_room}, "
                              "a room above its own")

    print("editor rooms, lowest first, with the rooms each includes from (includes):")
    width = max(len(room) for room in rooms)
    for room in rooms:
        count = sum(1 for r in files.values() if r == room)
        below = room_edges[room]
        uses = ", ".join(f"{target} ({below[target]})"
                         for target in sorted(below, key=lambda r: rank[r], reverse=True))
        print(f"  {room:<{width}}  {count:2d} files  <- {uses or 'nothing of the editor'}")
    if list_files:
        print("includes from one room into another:")
        for name, target in sorted(crossings):
            print(f"  {name} -> {target}")

    cycle = find_cycle(edges)
    if cycle:
        faults.append("includes run in a circle: " + " -> ".join(cycle))

    if faults:
        sys.stdout.flush()
        for fault in faults:
            print(f"error: {fault}", file=sys.stderr)
        return 1
    print(f"rooms: {len(files)} files in {len(rooms)} rooms; "
          "no include runs up, none runs in a circle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
