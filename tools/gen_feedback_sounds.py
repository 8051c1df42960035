#!/usr/bin/env python3
"""Generate the built-in feedback sounds resources/sounds/Success.wav and Failure.wav.

Short sine tones, 16-bit mono PCM at 22050 Hz, with a brief fade at each end so
they start and stop without a click. Success: two rising notes; failure: two
low notes.

Usage: tools/gen_feedback_sounds.py [output directory]
"""

import math
import os
import struct
import sys
import wave

RATE = 22050
FADE = 0.01  # seconds
VOLUME = 0.5

SOUNDS = {
    # name: [(frequency Hz or 0 for silence, seconds), ...]
    "Success.wav": [(880.0, 0.09), (0, 0.02), (1318.5, 0.14)],
    "Failure.wav": [(392.0, 0.16), (0, 0.06), (311.1, 0.28)],
}


def tone(frequency, seconds):
    count = int(RATE * seconds)
    fade = int(RATE * FADE)
    samples = []
    for i in range(count):
        if frequency == 0:
            samples.append(0)
            continue
        envelope = min(1.0, i / fade, (count - 1 - i) / fade)
        value = VOLUME * envelope * math.sin(2 * math.pi * frequency * i / RATE)
        samples.append(int(value * 32767))
    return samples


def write(path, notes):
    samples = [s for frequency, seconds in notes for s in tone(frequency, seconds)]
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "sounds")
    os.makedirs(target, exist_ok=True)
    for name, notes in SOUNDS.items():
        path = os.path.join(target, name)
        write(path, notes)
        print(os.path.normpath(path), os.path.getsize(path), "bytes")


if __name__ == "__main__":
    main()
