#!/usr/bin/python3
"""A virtual pointer on a wlroots compositor, for tests: no packaged tool
makes one here. It speaks the Wayland wire protocol itself (a handful of
requests of zwlr_virtual_pointer_v1) and holds its pointer open while it runs,
so that clients have their pointer before the first click.

Reads lines "click X Y" (layout coordinates) from stdin; answers "done" once
the compositor has taken the click in.

    WAYLAND_DISPLAY=... wlpointer.py WIDTH HEIGHT   (the layout's size)
"""

import os
import socket
import struct
import sys
import time

DISPLAY = 1
BUTTON_LEFT = 0x110  # BTN_LEFT, from linux/input-event-codes.h


def string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


class Connection:
    def __init__(self, path):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(path)
        self.buffer = b""
        self.last_id = DISPLAY

    def new_id(self):
        # The compositor takes a client's new objects' ids in order only.
        self.last_id += 1
        return self.last_id

    def send(self, target, opcode, payload=b""):
        self.socket.sendall(struct.pack("<II", target, (8 + len(payload)) << 16 | opcode) + payload)

    def events(self):
        while True:
            while len(self.buffer) >= 8:
                target, word = struct.unpack_from("<II", self.buffer)
                size = word >> 16
                if len(self.buffer) < size:
                    break
                payload, self.buffer = self.buffer[8:size], self.buffer[size:]
                yield target, word & 0xFFFF, payload
            data = self.socket.recv(65536)
            if not data:
                raise SystemExit("the compositor closed the connection")
            self.buffer += data

    def roundtrip(self, on_event=lambda *event: None):
        """Everything sent so far has been handled once this returns."""
        callback = self.new_id()
        self.send(DISPLAY, 0, struct.pack("<I", callback))  # wl_display.sync
        for target, opcode, payload in self.events():
            if target == callback:
                return
            if target == DISPLAY and opcode == 0:  # wl_display.error
                raise SystemExit(f"Wayland error: {payload!r}")
            on_event(target, opcode, payload)


def main():
    width, height = int(sys.argv[1]), int(sys.argv[2])
    connection = Connection(os.environ["WAYLAND_DISPLAY"])
    registry = connection.new_id()
    connection.send(DISPLAY, 1, struct.pack("<I", registry))  # wl_display.get_registry
    manager = []

    def global_announced(target, opcode, payload):
        if target == registry and opcode == 0:
            name, length = struct.unpack_from("<II", payload)
            interface = payload[8:8 + length - 1].decode()
            if interface == "zwlr_virtual_pointer_manager_v1":
                manager.append(name)

    connection.roundtrip(global_announced)
    if not manager:
        raise SystemExit("the compositor offers no virtual pointer")
    manager_id, pointer = connection.new_id(), connection.new_id()
    connection.send(registry, 0, struct.pack("<I", manager[0]) + string("zwlr_virtual_pointer_manager_v1")
                    + struct.pack("<II", 1, manager_id))  # wl_registry.bind
    connection.send(manager_id, 0, struct.pack("<II", 0, pointer))  # create_virtual_pointer, any seat
    connection.roundtrip()
    print("ready", flush=True)

    def now():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    # Nothing to wait for between the move and the press: the compositor takes
    # this client's requests in order, and sends the program under the pointer
    # its events in the order it makes them, on the program's one connection:
    # the pointer's arrival there (enter, motion, frame) before the press, which
    # goes to the surface the pointer is then on. The program reads them in
    # that order too.
    for line in sys.stdin:
        _, x, y = line.split()
        connection.send(pointer, 1, struct.pack("<IIIII", now(), int(x), int(y), width, height))
        connection.send(pointer, 4)  # frame
        for state in (1, 0):  # pressed, released
            connection.send(pointer, 2, struct.pack("<III", now(), BUTTON_LEFT, state))
            connection.send(pointer, 4)
        connection.roundtrip()
        print("done", flush=True)


if __name__ == "__main__":
    main()
