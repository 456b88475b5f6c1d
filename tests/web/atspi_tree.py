#!/usr/bin/python3
"""Prints, as JSON, what WebKitGTK hands the desktop's accessibility bus
(AT-SPI) of the page shown by the process pid: the page's node and every
node inside it, in document order, each with its role, name, description,
states, object attributes and text. Run in the browser's session (its bus
is in the environment), as a process of its own: pyatspi keeps the bus it
first met.

    atspi_tree.py PID
"""

import json
import sys

import pyatspi


# The roles the tests look for, by the numbers AT-SPI sends them as, which
# stay: libatspi has renamed them since 2.52, in their texts ("push button"
# became "button") and in their enumeration's names.
ROLES = {43: "push-button", 79: "entry", 29: "label", 95: "document-web", 54: "status-bar"}


def node_of(accessible):
    interfaces = pyatspi.utils.listInterfaces(accessible)
    text = accessible.queryText() if "Text" in interfaces else None
    return {"role": ROLES.get(int(accessible.getRole()), accessible.getRoleName()),
            "name": accessible.name, "description": accessible.description,
            "states": sorted(pyatspi.stateToString(state) for state in accessible.getState().getStates()),
            "attributes": dict(pair.split(":", 1) for pair in accessible.getAttributes() if ":" in pair),
            "text": text.getText(0, text.characterCount) if text else None}


def page_nodes(pid):
    found = []

    def walk(accessible, inside):
        for child in accessible:
            if child is None:
                continue
            here = inside or child.getRole() == pyatspi.ROLE_DOCUMENT_WEB
            if here:
                found.append(node_of(child))
            walk(child, here)

    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            walk(app, False)
    return found


if __name__ == "__main__":
    print(json.dumps(page_nodes(int(sys.argv[1]))))
