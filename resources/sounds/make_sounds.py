#!/usr/bin/env python3
"""Synthesises the application's two short sounds as 16-bit mono PCM WAV files.

The output is a pure function of this script, so every build makes the same bytes.
Usage: make_sounds.py OUT_DIR
"""
import math
import struct
import sys
import wave
from pathlib import Path

RATE = 44100


def envelope(t, attack, decay):
    rise = min(1.0, t / attack) if attack > 0 else 1.0
    return rise * math.exp(-t / decay)


def refusal():
    """A low, short, soft knock: clearly 'no', never shrill."""
    length = 0.42
    out = []
    for i in range(int(RATE * length)):
        t = i / RATE
        freq = 155.0 * (1.0 - 0.08 * min(1.0, t / 0.25))  # sags a little, like a dull thud
        phase = 2 * math.pi * freq * t
        tone = math.sin(phase) + 0.32 * math.sin(3 * phase) + 0.12 * math.sin(5 * phase)
        out.append(tone * envelope(t, 0.004, 0.11))
    return out


def completion():
    """Three rising bell tones (a major triad): the job is done."""
    length = 1.3
    notes = [(0.00, 659.26), (0.13, 830.61), (0.26, 987.77)]
    partials = [(1.0, 1.0), (2.01, 0.28), (3.9, 0.08)]
    out = [0.0] * int(RATE * length)
    for start, freq in notes:
        first = int(start * RATE)
        for i in range(first, len(out)):
            t = (i - first) / RATE
            env = envelope(t, 0.006, 0.32)
            if env < 1e-4:
                break
            out[i] += env * sum(a * math.sin(2 * math.pi * freq * m * t) for m, a in partials)
    return out


def write(path, samples, peak=0.6):
    top = max(abs(s) for s in samples) or 1.0
    # Short fades at both ends so the sound neither clicks in nor out.
    fade = int(RATE * 0.003)
    frames = bytearray()
    n = len(samples)
    for i, s in enumerate(samples):
        g = min(1.0, i / fade, (n - 1 - i) / fade)
        frames += struct.pack('<h', int(round(s / top * peak * g * 32767)))
    with wave.open(str(path), 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    # The names are the bundle's; the contents are WAV, which the player reads.
    write(out / 'sound_basso.aiff', refusal())
    write(out / 'burn complete.aif', completion())


if __name__ == '__main__':
    main()
