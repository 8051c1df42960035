#!/usr/bin/env python3
"""Generate the default alarm sounds resources/sounds/ZTAlarm.wav (fugitive, item C0004)
and Alarm.wav (every other control-list alarm, item C0005).

Each file is one period of a loop: the pop-up's player repeats it until the last
alarm window is closed, so it starts and ends on silence. Fugitive: a fast two-tone
siren; others: a slower warble. 16-bit mono PCM at 22050 Hz.

Usage: tools/gen_alarm_sounds.py [output directory]
"""

import math
import os
import struct
import sys
import wave

RATE = 22050
VOLUME = 0.45


def sweep(start, end, seconds):
    count = int(RATE * seconds)
    fade = int(RATE * 0.008)
    phase = 0.0
    samples = []
    for i in range(count):
        frequency = start + (end - start) * i / count
        phase += 2 * math.pi * frequency / RATE
        envelope = min(1.0, i / fade, (count - 1 - i) / fade)
        samples.append(int(VOLUME * envelope * math.sin(phase) * 32767))
    return samples


def silence(seconds):
    return [0] * int(RATE * seconds)


SOUNDS = {
    "ZTAlarm.wav": lambda: (sweep(960, 1400, 0.22) + sweep(1400, 960, 0.22)) * 2 + silence(0.12),
    "Alarm.wav": lambda: sweep(660, 880, 0.35) + silence(0.05) + sweep(880, 660, 0.35) + silence(0.25),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources", "sounds")
    for name, make in SOUNDS.items():
        samples = make()
        with wave.open(os.path.join(out, name), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(struct.pack("<%dh" % len(samples), *samples))


if __name__ == "__main__":
    main()
