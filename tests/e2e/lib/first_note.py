"""Checks that captured sound holds a song's first chord.

Usage: first_note.py SONG.CMS CAPTURE RATE [wav]
CAPTURE is raw 16-bit little-endian stereo (SDL's disk audio driver) or,
with "wav", a WAV file. The first chord is every voice of chip 0 or 1 with
its tone enabled and an amplitude above 0 at the first wait of the song.
The first of them (the lowest channel: the tune, as songs are written)
must stand out in the spectrum of the first note's sound; the others are
reported.
Prints what it measured; exits 1 when that voice is missing.
"""
import math
import struct
import sys
import wave

CLOCK = 7159090


def first_chord(path):
    data = open(path, "rb").read()
    tick_rate = data[4] | data[5] << 8
    regs = [[0] * 32, [0] * 32]
    at = 128
    while at < len(data):
        op = data[at]
        if op < 0x40:
            regs[op >> 5][op & 31] = data[at + 1]
            at += 2
        elif op == 0xFF:
            return [], tick_rate, 0
        else:
            ticks = op - 0x3F if op < 0x80 else data[at + 1] | data[at + 2] << 8
            if ticks:
                break
            at += 3
    voices = []
    for chip in (0, 1):
        r = regs[chip]
        for c in range(6):
            amp = r[c]
            octave = (r[0x10 + c // 2] >> (4 * (c & 1))) & 7
            n = r[0x08 + c]
            if (r[0x14] >> c) & 1 and amp and r[0x1C] & 1:
                voices.append(CLOCK * 2 ** octave / (512 * (511 - n)))
    return voices, tick_rate, ticks


def samples(path, wav_file):
    if wav_file:
        w = wave.open(path)
        raw = w.readframes(w.getnframes())
    else:
        raw = open(path, "rb").read()
    count = len(raw) // 4
    frames = struct.unpack("<%dh" % (2 * count), raw[: 4 * count])
    return [(frames[2 * i] + frames[2 * i + 1]) / 65536.0 for i in range(count)]


def magnitude(x, rate, f):
    # Goertzel under a Hann window.
    n = len(x)
    k = 2 * math.cos(2 * math.pi * f / rate)
    s1 = s2 = 0.0
    for i, v in enumerate(x):
        w = 0.5 - 0.5 * math.cos(2 * math.pi * i / (n - 1))
        s1, s2 = v * w + k * s1 - s2, s1
    return math.sqrt(max(s1 * s1 + s2 * s2 - k * s1 * s2, 0.0))


def main():
    song, capture, rate = sys.argv[1], sys.argv[2], int(sys.argv[3])
    voices, tick_rate, ticks = first_chord(song)
    if not voices:
        print("the song's first chord has no voice")
        return 1
    x = samples(capture, len(sys.argv) > 4)
    start = next((i for i, v in enumerate(x) if abs(v) > 1e-3), None)
    if start is None:
        print("the capture is silent (%d frames)" % len(x))
        return 1
    length = int(min(ticks / tick_rate - 0.04, 0.5) * rate)
    note = x[start + int(0.02 * rate) : start + int(0.02 * rate) + length]
    if len(note) < rate // 20:
        print("too little sound captured: %d frames" % len(note))
        return 1
    ok = True
    for k, f in enumerate(voices):
        peak = magnitude(note, rate, f)
        # A quarter tone either side: a voice off its pitch shows there.
        around = max(magnitude(note, rate, f * 2 ** (d / 24)) for d in (-1, 1))
        print("voice at %.1f Hz: %.1f dB above a quarter tone away" % (f, 20 * math.log10(peak / max(around, 1e-12))))
        if k == 0:
            ok = peak > 4 * around
    return 0 if ok else 1


sys.exit(main())
