"""Synthesised sound effects, the intro sounds and the victory tune.

Only +, -, *, / and comparisons on floats (no sin, no exp) and our own
PRNG, so the samples come out the same on every platform and Python."""
import struct

from prng import XorShift32

RATE = 22050


def square(phase, duty=0.5):
    return 1.0 if (phase % 1.0) < duty else -1.0


def triangle(phase):
    p = phase % 1.0
    return 4.0 * p - 1.0 if p < 0.5 else 3.0 - 4.0 * p


def wav(samples, rate=RATE):
    """16-bit PCM, mono."""
    pcm = pcm16(samples)
    return (b"RIFF" + struct.pack("<I", 36 + len(pcm)) + b"WAVE"
            + b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16)
            + b"data" + struct.pack("<I", len(pcm)) + pcm)


def pcm16(samples):
    out = bytearray()
    for s in samples:
        v = int(round(max(-1.0, min(1.0, s)) * 32000))
        out += struct.pack("<h", v)
    return bytes(out)


def _silence(seconds, rate=RATE):
    return [0.0] * int(seconds * rate)


def _mix(into, start, samples):
    for i, s in enumerate(samples):
        if start + i < len(into):
            into[start + i] += s


def _sweep(f0, f1, seconds, amp, wave=square, rate=RATE):
    n = int(seconds * rate)
    out, phase = [], 0.0
    for i in range(n):
        t = i / n
        phase += (f0 + (f1 - f0) * t) / rate
        out.append(wave(phase) * amp * (1.0 - t))
    return out


def _noise(rng, seconds, amp, smooth, rate=RATE, decay=True):
    """Noise through a one-pole low-pass (smooth 0 = raw, near 1 = dull)."""
    n = int(seconds * rate)
    out, y = [], 0.0
    for i in range(n):
        y = y * smooth + rng.unit() * (1.0 - smooth)
        out.append(y * amp * ((1.0 - i / n) if decay else 1.0))
    return out


def chose():
    return _sweep(700.0, 1400.0, 0.07, 0.35)


def confirm():
    return _sweep(784.0, 784.0, 0.06, 0.35) + _sweep(1175.0, 1175.0, 0.07, 0.35)


def hit():
    rng = XorShift32(0x417)
    out = _noise(rng, 0.18, 0.9, 0.3)
    _mix(out, 0, _sweep(110.0, 50.0, 0.18, 0.5))
    return out


def walk():
    return _noise(XorShift32(0x3A1C), 0.06, 0.5, 0.75)


def tasta():
    """About 3 s of key clicks, one per 165 ms: the intro shows a new letter
    every three of its 55 ms passes."""
    rng = XorShift32(0x7A57A)
    out = _silence(3.0)
    for k in range(18):
        start = int((0.02 + 0.165 * k) * RATE) + rng.next() % 200
        click = _noise(rng, 0.012, 0.8, 0.1)
        _mix(click, 0, _sweep(180.0, 120.0, 0.012, 0.4))
        _mix(out, start, click)
        _mix(out, start + int(0.05 * RATE), _noise(rng, 0.008, 0.3, 0.2))
    return out


def tapeload():
    """13.5 s at 11025 Hz: the motor while searching, a pilot tone, data
    bursts in two blocks, then quiet while the program starts."""
    rate = 11025
    rng = XorShift32(0xC0DE64)
    out = []

    def tone(period_samples, count, amp):
        for _ in range(count):
            half = period_samples // 2
            out.extend([amp] * half + [-amp] * (period_samples - half))

    def quiet(seconds, hum):
        for i in range(int(seconds * rate)):
            out.append(hum * square(i * 50.0 / rate) + rng.unit() * 0.01)

    def data(seconds):
        end = len(out) + int(seconds * rate)
        while len(out) < end:
            tone(4 if rng.next() & 1 else 7, 1, 0.3)

    quiet(1.0, 0.03)
    tone(8, int(2.0 * rate / 8), 0.3)
    data(3.0)
    tone(8, int(0.4 * rate / 8), 0.3)
    data(3.6)
    quiet(3.5, 0.0)
    return out, rate


# --- the victory tune ---------------------------------------------------------

def _freq(note):
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semis = names[note[0]] + (int(note[1:]) - 4) * 12
    f = 440.0
    for _ in range(abs(semis)):
        f = f * 1.0594630943592953 if semis > 0 else f / 1.0594630943592953
    return f


MELODY = [("G4", 1), ("C5", 1), ("E5", 1), ("G5", 3), ("E5", 1), ("G5", 4),
          ("A4", 1), ("D5", 1), ("F5", 1), ("A5", 3), ("F5", 1), ("A5", 4),
          ("B4", 1), ("D5", 1), ("G5", 1), ("B5", 3), ("D6", 1), ("C6", 8)]
BASS = [("C3", 11), ("F3", 11), ("G3", 7), ("C3", 8)]
EIGHTH = 0.18


def _voice(notes, wave, amp, pulse_every=None):
    out = []
    for note, length in notes:
        n = int(length * EIGHTH * RATE)
        step = _freq(note) / RATE
        hit_len = int((pulse_every or length) * EIGHTH * RATE)
        phase = 0.0
        for i in range(n):
            phase += step
            pos = (i % hit_len) / hit_len
            env = 1.0 if pos < 0.7 else (1.0 - pos) / 0.3
            out.append(wave(phase) * amp * env)
    return out


def victory_tune():
    lead = _voice(MELODY, lambda p: square(p, 0.25), 0.32)
    bass = _voice(BASS, triangle, 0.4, pulse_every=2)
    out = _silence(len(lead) / RATE + 0.4)
    _mix(out, 0, lead)
    _mix(out, 0, bass)
    return out
