#!/usr/bin/python3
"""Reads the MIDI file of a 16-frame dump with mido (an independent reader)
and checks what a MIDI player sees: 480 ticks per beat, 120 beats per minute,
the WSF, the 16 DAT messages and the EOF as System Exclusive events 200 ms
apart, and nothing else.

usage: check_dump_midi.py WRITER   (WRITER writes the file to the path it gets)
"""
import os
import subprocess
import sys
import tempfile

import mido


def fail(text):
    print("FAIL:", text)
    sys.exit(1)


def private_folder():
    """A folder of its own in the temporary folder the check was given
    ($TMPDIR when it is an absolute path, else /tmp). A missing, read-only or
    full one stops the check: it never falls back to another folder (Python's
    own choice would be /tmp or the current folder)."""
    base = os.environ.get("TMPDIR", "")
    if not base.startswith("/"):
        base = "/tmp"
    try:
        folder = tempfile.TemporaryDirectory(dir=base)
    except OSError as e:
        fail("cannot make a folder of its own in %s: %s" % (base, e.strerror))
    try:
        with open(os.path.join(folder.name, "written"), "w") as f:
            f.write("written\n")
        os.remove(os.path.join(folder.name, "written"))
    except OSError as e:
        where = folder.name
        folder.cleanup()
        fail("cannot write into its folder %s: %s" % (where, e.strerror))
    return folder


def main():
    writer = sys.argv[1]
    with private_folder() as folder:
        path = os.path.join(folder, "dump.mid")
        subprocess.run([writer, path], check=True)
        size = os.path.getsize(path)
        if size != 4201:
            fail("file size %d, want 4201" % size)
        midi = mido.MidiFile(path)

    if midi.type != 0 or len(midi.tracks) != 1:
        fail("type %d with %d tracks, want one track of type 0" % (midi.type, len(midi.tracks)))
    if midi.ticks_per_beat != 480:
        fail("ticks per beat %d" % midi.ticks_per_beat)

    tick = 0
    tempos = []
    sysex = []
    for msg in midi.tracks[0]:
        tick += msg.time
        if msg.type == "set_tempo":
            tempos.append((tick, msg.tempo))
        elif msg.type == "sysex":
            sysex.append((tick, list(msg.data)))
        elif msg.type != "end_of_track":
            fail("unexpected event %s" % msg)
    if tempos != [(0, 500000)]:
        fail("tempo events %s" % tempos)
    if len(sysex) != 18:
        fail("%d SysEx events, want 18" % len(sysex))

    wsf = [0x41, 0x40, 0x03, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00]
    eof = [0x41, 0x45, 0x03, 0x20]
    expected = [(0, wsf)]
    for f in range(16):
        data = [(f * 31 + k) % 128 for k in range(248)]
        expected.append((192 * (f + 1), [0x41, 0x42, 0x03, 0x20] + data + [(128 - sum(data) % 128) % 128]))
    expected.append((192 * 17, eof))
    for k, (want, got) in enumerate(zip(expected, sysex)):
        if want != got:
            fail("event %d: tick %d data %s..., want tick %d data %s..." % (k, got[0], got[1][:6], want[0], want[1][:6]))

    # 192 ticks at 480 ticks per beat and 500000 us per beat are 200 ms.
    seconds = [round(mido.tick2second(t, 480, 500000), 6) for t, _ in sysex]
    if seconds != [round(0.2 * k, 6) for k in range(18)]:
        fail("event times %s" % seconds)
    print("ok: 18 SysEx events, 480 ticks per beat, tempo 500000")


if __name__ == "__main__":
    main()
