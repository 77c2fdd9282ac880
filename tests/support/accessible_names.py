#!/usr/bin/python3
"""A screen reader's walk of the accessibility registry (AT-SPI), through the accessibility library's own bindings:
every application on the bus, and in each the role and name of every node it shows, depth first. Prints one JSON
line per application: {"pid": 123, "name": "voro", "nodes": [["push button", "Close"], ...], "took_ms": 12}.

    accessible_names.py [--pid PID]      only the application of that process
"""

import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# A misbehaving application's tree could be endless; a walk stops here.
MOST_NODES = 20000
DEEPEST = 64


def walk(node, depth, nodes):
    if depth > DEEPEST or len(nodes) >= MOST_NODES:
        return
    try:
        count = node.get_child_count()
    except GLib.Error:
        return
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
            if child is None:
                continue
            nodes.append([child.get_role_name() or "", child.get_name() or ""])
        except GLib.Error:
            continue
        walk(child, depth + 1, nodes)


def main():
    only = int(sys.argv[sys.argv.index("--pid") + 1]) if "--pid" in sys.argv else None
    Atspi.set_timeout(2000, 2000)
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is None:
            continue
        try:
            pid = application.get_process_id()
        except GLib.Error:
            continue
        if only is not None and pid != only:
            continue
        began = time.monotonic()
        nodes = []
        walk(application, 0, nodes)
        print(json.dumps({"pid": pid, "name": application.get_name() or "", "nodes": nodes,
                          "took_ms": round((time.monotonic() - began) * 1000)}), flush=True)


if __name__ == "__main__":
    main()
