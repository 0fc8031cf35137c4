"""Which of a few pitches sound, tenth of a second by tenth, in captured sound.

Usage: voice_pitches.py CAPTURE RATE FREQ... [--wav]
CAPTURE is raw 16-bit little-endian stereo (SDL's disk audio driver) or,
with --wav, a WAV file. Each tenth of a second gets the set of the
frequencies whose level (both sides summed, Goertzel) is within 20 dB of
the loudest level that frequency reaches anywhere; runs of one set shorter
than three tenths (the moments of change) are left out, and so are
silent tenths. Prints the runs as they follow, one a line: the numbers
(from 1) of the frequencies heard, e.g. "1 2 3", "1 3".
"""
import math
import struct
import sys
import wave


def samples(path, is_wav):
    if is_wav:
        with wave.open(path, "rb") as w:
            assert w.getsampwidth() == 2 and w.getnchannels() == 2
            data = w.readframes(w.getnframes())
    else:
        data = open(path, "rb").read()
    count = len(data) // 4
    pairs = struct.unpack("<%dh" % (2 * count), data[: 4 * count])
    return [pairs[2 * i] + pairs[2 * i + 1] for i in range(count)]


def goertzel(block, freq, rate):
    k = 2 * math.cos(2 * math.pi * freq / rate)
    s1 = s2 = 0.0
    for x in block:
        s1, s2 = x + k * s1 - s2, s1
    return s1 * s1 + s2 * s2 - k * s1 * s2


def main():
    args = [a for a in sys.argv[1:] if a != "--wav"]
    is_wav = "--wav" in sys.argv
    path, rate, freqs = args[0], int(args[1]), [float(f) for f in args[2:]]
    x = samples(path, is_wav)
    n = rate // 10
    levels = []
    for at in range(0, len(x) - n + 1, n):
        block = x[at : at + n]
        levels.append([goertzel(block, f, rate) for f in freqs])
    loudest = [max((l[i] for l in levels), default=0.0) for i in range(len(freqs))]
    sets = []
    for l in levels:
        heard = tuple(i + 1 for i in range(len(freqs)) if loudest[i] > 0 and l[i] > loudest[i] / 100)
        sets.append(heard)
    runs = []
    for s in sets:
        if runs and runs[-1][0] == s:
            runs[-1][1] += 1
        else:
            runs.append([s, 1])
    shown = []
    for s, length in runs:
        if length < 3 or not s:
            continue
        if shown and shown[-1] == s:
            continue
        shown.append(s)
    for s in shown:
        print(" ".join(str(i) for i in s))


main()
