"""Music loops and sound effects, synthesised with numpy and encoded by lame.

Music: 44.1 kHz stereo, written as note lists in the Japanese "yo"
pentatonic scale (D E G A B) and rendered into a circular buffer: every note,
echo and reverb tail that rings past the end of the loop is folded back onto
its beginning (the echo and the reverb are applied in the frequency domain,
which is circular by nature), so the waveform is exactly periodic and the
join is as smooth as any other point of the music. Each loop is a whole
number of beats that is a whole number of samples, so nothing is rounded at
the join.

Mastering: every sound is scaled to a stated loudness (ITU-R BS.1770
K-weighting; music gated over the whole loop, effects over their own
length), then its peak is checked against its ceiling, so the music, five
jumps a tap and a landing together stay below full scale at gain 1.0.

lame runs with fixed flags and writes its LAME info frame (encoder delay and
padding), so a gapless decoder (libmpg123, the `mpg123` command) gives back
exactly the samples written here; no ID3 tag, so the files are byte-stable.
"""

import os
import subprocess
import tempfile
import wave

import numpy as np

RATE = 44100
LAME_MUSIC = ["lame", "--quiet", "-m", "j", "-b", "128", "--cbr", "-q", "2", "--noreplaygain"]
LAME_EFFECT = ["lame", "--quiet", "-m", "m", "-b", "96", "--cbr", "-q", "2", "--noreplaygain"]

# Loudness targets (LUFS) and sample-peak ceilings (dBFS) of the mix. The
# asset test holds the same numbers. The music is a bed under the timing
# cues: on a phone's speaker a jump or a landing must stand 6 dB clear of
# the loudest stretch of the music around it. The files keep a common
# loudness scale; the mixer plays the music 6 dB under the effects (its bus
# gains), which with the levels below puts every cue 6.9 dB or more clear.
MUSIC_LUFS = -18.0
MUSIC_PEAK_DB = -7.0
EFFECT_PEAK_DB = -3.5


def midi(n):
    return 440.0 * 2 ** ((np.asarray(n, dtype=np.float64) - 69) / 12.0)


# Yo scale degrees: degree 0 is D2, five degrees an octave.
_YO = (0, 2, 5, 7, 9)


def deg(d):
    """MIDI note of scale degree d (0 = D2 = MIDI 38; 10 = D4, 15 = D5)."""
    octave, step = divmod(d, 5)
    return 38 + 12 * octave + _YO[step]


# ------------------------------------------------------------- the buffer --

class Loop:
    """A stereo circular buffer of `beats` beats at `bpm`."""

    def __init__(self, bpm, beats):
        self.beat = int(round(RATE * 60.0 / bpm))
        assert self.beat * bpm == RATE * 60, "a beat must be a whole number of samples"
        self.n = self.beat * beats
        self.buf = np.zeros((2, self.n))

    def at(self, beat):
        return int(round(beat * self.beat))

    def add(self, beat, sig, gain=1.0, pan=0.0):
        """Mixes mono sig at `beat`, wrapping round the end; pan -1 left .. 1 right."""
        start = self.at(beat) % self.n
        a = np.cos((pan + 1) * np.pi / 4) * gain
        b = np.sin((pan + 1) * np.pi / 4) * gain
        pos = 0
        while pos < len(sig):
            k = min(len(sig) - pos, self.n - start)
            self.buf[0, start:start + k] += sig[pos:pos + k] * a
            self.buf[1, start:start + k] += sig[pos:pos + k] * b
            pos += k
            start = 0

    def secs(self, beats):
        return beats * self.beat / RATE


# ------------------------------------------------------------ instruments --

def _t(dur):
    return np.arange(int(dur * RATE)) / RATE


def _edges(sig, attack=0.003, release=0.03):
    n = len(sig)
    a, r = min(n, int(attack * RATE)), min(n, int(release * RATE))
    if a:
        sig[:a] *= np.linspace(0, 1, a, endpoint=False)
    if r:
        sig[n - r:] *= np.linspace(1, 0, r)
    return sig


def koto(freq, dur, bright=1.0):
    """A plucked string: harmonics that die faster the higher they are."""
    t = _t(dur + 0.6)
    out = np.zeros_like(t)
    for k in range(1, 9):
        amp = bright ** (k - 1) / k ** 1.1 * (0.6 if k == 2 else 1.0)
        f = freq * k * (1 + 0.0007 * k * k)  # a touch of string stiffness
        if f > 16000:
            break
        out += amp * np.sin(2 * np.pi * f * t) * np.exp(-t * (2.2 + 1.6 * k))
    return _edges(out, 0.002, 0.05)


def bell(freq, dur, decay=1.2):
    t = _t(dur + decay)
    out = np.zeros_like(t)
    for mult, amp in ((1.0, 1.0), (2.0, 0.35), (3.01, 0.18), (4.17, 0.08), (5.43, 0.04)):
        out += amp * np.sin(2 * np.pi * freq * mult * t) * np.exp(-t * mult ** 0.7 / decay)
    return _edges(out, 0.004, 0.08)


def flute(freq, dur, vib=5.2):
    """A breathy shakuhachi-like lead: sine, a little octave, slow vibrato."""
    t = _t(dur + 0.15)
    ph = 2 * np.pi * freq * t + 0.012 * freq / vib * np.sin(2 * np.pi * vib * t) * np.minimum(t / 0.4, 1)
    out = np.sin(ph) + 0.22 * np.sin(2 * ph) + 0.06 * np.sin(3 * ph)
    env = np.minimum(t / 0.06, 1.0) * np.where(t > dur, np.exp(-(t - dur) / 0.05), 1.0)
    return _edges(out * env, 0.01, 0.04)


def pad(freqs, dur, attack=0.5, release=0.9):
    t = _t(dur + release)
    out = np.zeros_like(t)
    for f in freqs:
        for det in (-0.7, 0.7):
            ph = 2 * np.pi * (f + det) * t
            out += np.sin(ph) + 0.25 * np.sin(2 * ph) + 0.08 * np.sin(3 * ph)
    env = np.minimum(t / attack, 1.0) * np.where(t > dur, np.exp(-(t - dur) / (release / 3)), 1.0)
    return _edges(out * env / (2 * len(freqs)), 0.01, 0.05)


def bass(freq, dur):
    t = _t(dur + 0.08)
    out = np.sin(2 * np.pi * freq * t) + 0.3 * np.sin(4 * np.pi * freq * t) + 0.1 * np.sin(6 * np.pi * freq * t)
    env = np.exp(-t / 0.6) * np.where(t > dur, np.exp(-(t - dur) / 0.02), 1.0)
    return _edges(out * env, 0.004, 0.02)


def kick():
    t = _t(0.3)
    f = 48 + 90 * np.exp(-t / 0.03)
    ph = 2 * np.pi * np.cumsum(f) / RATE
    return _edges(np.sin(ph) * np.exp(-t / 0.12), 0.001, 0.03)


def taiko(rng, pitch=1.0):
    t = _t(0.55)
    f = (70 + 60 * np.exp(-t / 0.04)) * pitch
    ph = 2 * np.pi * np.cumsum(f) / RATE
    skin = np.sin(ph) * np.exp(-t / 0.22)
    slap = _lowpass(rng.standard_normal(len(t)), 1800) * np.exp(-t / 0.02) * 0.5
    return _edges(skin + slap, 0.001, 0.05)


def _lowpass(x, cutoff):
    spectrum = np.fft.rfft(x)
    f = np.fft.rfftfreq(len(x), 1.0 / RATE)
    return np.fft.irfft(spectrum / np.sqrt(1 + (f / cutoff) ** 4), len(x))


def _band(x, lo, hi):
    spectrum = np.fft.rfft(x)
    f = np.fft.rfftfreq(len(x), 1.0 / RATE)
    return np.fft.irfft(spectrum / np.sqrt(1 + (lo / np.maximum(f, 1.0)) ** 4) / np.sqrt(1 + (f / hi) ** 4), len(x))


def hat(rng, decay=0.03):
    t = _t(0.12)
    return _edges(_band(rng.standard_normal(len(t)), 6000, 15000) * np.exp(-t / decay), 0.0005, 0.01)


def clap(rng):
    t = _t(0.25)
    env = np.exp(-t / 0.07) + 0.6 * sum(np.exp(-np.maximum(t - d, 0) / 0.006) * (t >= d) for d in (0.0, 0.011, 0.022))
    return _edges(_band(rng.standard_normal(len(t)), 900, 5000) * env, 0.0005, 0.02)


def woodblock(freq):
    t = _t(0.1)
    return _edges(np.sin(2 * np.pi * freq * t) * np.exp(-t / 0.025) + 0.3 * np.sin(2 * np.pi * 2.7 * freq * t)
                  * np.exp(-t / 0.01), 0.0005, 0.01)


# ---------------------------------------------------------------- effects --

def _freq_axis(n):
    return np.fft.rfftfreq(n, 1.0 / RATE)


def circular_echo(buf, delay, fb, mix, pan_swap=True):
    """Feedback echo of a periodic signal: 1 / (1 - fb z^-d), exact on a circle.
    With pan_swap the repeats ping-pong between the channels."""
    n = buf.shape[1]
    w = np.exp(-2j * np.pi * _freq_axis(n) * delay / RATE)
    spectrum = np.fft.rfft(buf, axis=1)
    if pan_swap:
        # Ping-pong: left repeats on the right and back, via the mid/side form.
        mid, side = (spectrum[0] + spectrum[1]) / 2, (spectrum[0] - spectrum[1]) / 2
        wm = w / (1 - fb * w)
        ws = -w / (1 + fb * w)
        wet = np.stack([mid * wm + side * ws, mid * wm - side * ws])
    else:
        wet = spectrum * (w / (1 - fb * w))
    return buf + mix * np.fft.irfft(wet, n, axis=1)


def circular_reverb(buf, seconds, mix, seed):
    """Convolution with a decaying noise tail (different in each ear), on the circle."""
    n = buf.shape[1]
    rng = np.random.default_rng(seed)
    m = int(seconds * RATE)
    t = np.arange(m) / RATE
    out = buf.copy()
    for ch in range(2):
        ir = np.zeros(n)
        tail = rng.standard_normal(m) * np.exp(-t * 6.9 / seconds)
        tail = _lowpass(tail, 6500)
        tail[: int(0.012 * RATE)] = 0.0  # a little pre-delay
        ir[:m] = tail / np.sqrt(np.sum(tail ** 2))
        out[ch] += mix * np.fft.irfft(np.fft.rfft(buf[ch]) * np.fft.rfft(ir), n)
    return out


# -------------------------------------------------------------- loudness --

def k_weighting(rate=RATE):
    """The two biquads of BS.1770 (high shelf, then high pass) for any rate."""
    k = np.tan(np.pi * 1681.974450955533 / rate)
    q = 0.7071752369554196
    vh = 10 ** (3.999843853973347 / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    shelf = ([(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0],
             [1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0])
    k = np.tan(np.pi * 38.13547087602444 / rate)
    q = 0.5003270373238773
    a0 = 1 + k / q + k * k
    hp = ([1.0, -2.0, 1.0], [1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0])
    return shelf, hp


def _k_filtered(x, periodic, rate=RATE):
    """x (channels, n) through the K filter, computed in the frequency domain:
    circularly for a loop, with a second of silence after an effect."""
    n = x.shape[1]
    size = n if periodic else n + rate
    z = np.exp(-2j * np.pi * np.fft.rfftfreq(size))
    h = np.ones_like(z)
    for b, a in k_weighting(rate):
        h *= (b[0] + b[1] * z + b[2] * z * z) / (a[0] + a[1] * z + a[2] * z * z)
    return np.fft.irfft(np.fft.rfft(x, size, axis=1) * h, size, axis=1)


def integrated_lufs(x, rate=RATE):
    """Gated loudness of a loop (400 ms blocks, 75 % overlap, -70 / -10 gates)."""
    y = _k_filtered(x, True, rate) ** 2
    block, hop = int(0.4 * rate), int(0.1 * rate)
    csum = np.concatenate([np.zeros((y.shape[0], 1)), np.cumsum(y, axis=1)], axis=1)
    starts = np.arange(0, y.shape[1] - block + 1, hop)
    z = ((csum[:, starts + block] - csum[:, starts]) / block).sum(axis=0)
    lj = -0.691 + 10 * np.log10(np.maximum(z, 1e-12))
    z = z[lj > -70]
    rel = -0.691 + 10 * np.log10(z.mean()) - 10
    z = z[-0.691 + 10 * np.log10(z) > rel]
    return -0.691 + 10 * np.log10(z.mean())


def effect_lufs(x, rate=RATE):
    """Loudness of a short sound over its own length (ungated)."""
    y = _k_filtered(x, False, rate)
    return -0.691 + 10 * np.log10(np.sum(y ** 2) / x.shape[1])


def db(v):
    return 20 * np.log10(v)


# ---------------------------------------------------------------- scoring --

def play_notes(loop, notes, voice, gain, pan=0.0, spread=0.0):
    """notes: (beat, scale degree, length in beats[, velocity]); spread pans
    higher notes to the right and lower ones to the left."""
    for nt in notes:
        b, d, ln = nt[:3]
        vel = nt[3] if len(nt) > 3 else 1.0
        p = max(-1.0, min(1.0, pan + spread * (d - 17) / 8.0))
        loop.add(b, voice(float(midi(deg(d))), loop.secs(ln)), gain * vel, p)


def shift(notes, beats=0, degrees=0):
    return [(n[0] + beats, n[1] + degrees) + tuple(n[2:]) for n in notes]


# Chords as scale degrees (root first); 10 = D4.
CH = {
    "D": (10, 13, 16, 12), "G": (12, 15, 18, 13), "A": (13, 16, 19, 15), "Bm": (14, 16, 18, 17),
    "Em": (11, 14, 17, 15), "Dsus": (10, 12, 13, 15),
}


def chord_track(loop, bars, beats_per_bar, gain, offset=0, attack=0.5):
    for i, name in enumerate(bars):
        ch = CH[name]
        loop.add(offset + i * beats_per_bar,
                 pad([float(midi(deg(d))) for d in ch[:3]], loop.secs(beats_per_bar), attack), gain, 0.0)


def bass_track(loop, bars, pattern, gain, offset=0):
    """pattern: (beat in bar, degree offset from the chord root, length)."""
    for i, name in enumerate(bars):
        root = CH[name][0] - 5  # an octave under the chord
        for b, dd, ln in pattern:
            loop.add(offset + i * 4 + b, bass(float(midi(deg(root + dd))), loop.secs(ln)), gain, 0.0)


def arp_track(loop, bars, gain, offset=0, pattern=(0, 1, 2, 3, 2, 1, 0, 2), step=0.5, pan=0.35, bright=0.8):
    for i, name in enumerate(bars):
        ch = CH[name]
        tones = [ch[0] + 5, ch[1] + 5, ch[2] + 5, ch[3] + 5]
        for k, idx in enumerate(pattern):
            loop.add(offset + i * 4 + k * step, koto(float(midi(deg(tones[idx]))), loop.secs(step), bright),
                     gain * (1.0 if k % 2 == 0 else 0.75), pan)


def drum_bar(loop, rng, bar, style, gain):
    b0 = bar * 4
    if style == "full":
        for b in (0, 2, 2.5):
            loop.add(b0 + b, kick(), gain * (0.7 if b == 2.5 else 1.0))
        for b in (1, 3):
            loop.add(b0 + b, clap(rng), gain * 0.45, 0.1)
        for k in range(8):
            loop.add(b0 + k * 0.5, hat(rng), gain * (0.22 if k % 2 else 0.13), 0.3)
        for k in range(16):
            if k % 4 == 3:
                loop.add(b0 + k * 0.25, hat(rng, 0.015), gain * 0.08, -0.4)
    elif style == "half":
        loop.add(b0, kick(), gain)
        loop.add(b0 + 2, clap(rng), gain * 0.35, 0.1)
        for k in range(4):
            loop.add(b0 + k + 0.5, hat(rng), gain * 0.14, 0.3)
    elif style == "taiko":
        loop.add(b0, taiko(rng), gain * 0.9, -0.2)
        loop.add(b0 + 1.5, taiko(rng, 1.3), gain * 0.5, 0.2)
        loop.add(b0 + 2, taiko(rng), gain * 0.7, -0.2)
        for b in (1, 3):
            loop.add(b0 + b, woodblock(880), gain * 0.25, 0.4)
    elif style == "fill":
        for k, b in enumerate((0, 1, 2, 2.5, 3, 3.25, 3.5, 3.75)):
            loop.add(b0 + b, taiko(rng, 1.0 + 0.08 * k), gain * (0.5 + 0.06 * k), -0.3 + 0.09 * k)
        loop.add(b0, kick(), gain)


# ------------------------------------------------------------------ loops --

# The in-game loop: 120 bpm, 32 bars (64 s). A (8 bars), B (8), A' with a
# counter-melody (8), a taiko breakdown (4) and a build that lands on bar 1.
INGAME_BARS = (["D", "D", "G", "A", "D", "Bm", "G", "A"] + ["G", "A", "Bm", "Bm", "G", "A", "D", "D"]
               + ["D", "D", "G", "A", "D", "Bm", "G", "A"] + ["Em", "G", "Em", "A"] + ["G", "A", "Bm", "A"])

MOTIF_A = [(0, 18, 1), (1, 19, 0.5), (1.5, 18, 0.5), (2, 17, 1), (3, 16, 1),
           (4, 15, 1.5), (5.5, 16, 0.5), (6, 17, 2)]
MOTIF_A2 = [(0, 18, 1), (1, 19, 0.5), (1.5, 20, 0.5), (2, 19, 1), (3, 18, 0.5), (3.5, 17, 0.5),
            (4, 16, 1), (5, 15, 1), (6, 15, 2)]
MOTIF_B = [(0, 20, 1.5), (1.5, 19, 0.5), (2, 18, 1), (3, 19, 1), (4, 20, 2), (6, 21, 1), (7, 20, 1)]
MOTIF_B2 = [(0, 19, 1.5), (1.5, 18, 0.5), (2, 17, 1), (3, 16, 1), (4, 15, 3), (7, 16, 0.5), (7.5, 17, 0.5)]


def loop_ingame():
    bars = INGAME_BARS
    loop = Loop(120, 4 * len(bars))
    rng = np.random.default_rng(12)
    chord_track(loop, bars, 4, 0.16)
    groove = [(0, 0, 0.9), (1, 0, 0.4), (1.5, 0, 0.4), (2, 2, 0.9), (3, 0, 0.4), (3.5, 3, 0.4)]
    bass_track(loop, bars[:28], groove, 0.42)
    bass_track(loop, bars[28:], [(0, 0, 1.8), (2, 2, 1.8)], 0.42, offset=28 * 4)
    arp_track(loop, bars[:8], 0.12)
    arp_track(loop, bars[8:16], 0.12, offset=32, pattern=(0, 2, 1, 3, 0, 2, 1, 3))
    arp_track(loop, bars[16:24], 0.11, offset=64, pattern=(3, 2, 1, 0, 1, 2, 3, 2), pan=-0.35)
    arp_track(loop, bars[28:], 0.13, offset=112, pattern=(0, 1, 2, 3) * 4, step=0.25)
    # Melody: section A, its answer, B higher, A' an octave's shimmer above.
    lead = (MOTIF_A + shift(MOTIF_A2, 8) + shift(MOTIF_A, 16, 1) + shift(MOTIF_A2, 24, -1))
    lead_b = MOTIF_B + shift(MOTIF_B2, 8) + shift(MOTIF_B, 16, -1) + shift(MOTIF_B2, 24, 1)
    play_notes(loop, lead, flute, 0.2, spread=0.2)
    play_notes(loop, shift(lead_b, 32), flute, 0.2, spread=0.2)
    play_notes(loop, shift(lead, 64), flute, 0.18, spread=0.2)
    play_notes(loop, shift(lead, 64, 5), bell, 0.07, pan=0.4)
    counter = [(b * 2 + 1, d, 1, 0.8) for b, d in enumerate([15, 16, 17, 16, 15, 14, 13, 14, 15, 17, 18, 17, 16, 15,
                                                             14, 15])]
    play_notes(loop, shift(counter, 64), koto, 0.14, pan=-0.45)
    # Breakdown: a koto call over taiko, then the build.
    call = [(0, 15, 1), (1, 17, 1), (2, 18, 2), (4, 17, 1), (5, 15, 1), (6, 16, 2),
            (8, 15, 1), (9, 17, 1), (10, 18, 1), (11, 20, 1), (12, 19, 4)]
    play_notes(loop, shift(call, 96), koto, 0.3, spread=0.3)
    build = [(k * 0.5, d, 0.5, 0.6 + 0.025 * k) for k, d in enumerate(
        [15, 16, 17, 18, 17, 18, 19, 20, 18, 19, 20, 21, 19, 20, 21, 22, 20, 21, 22, 23, 21, 22, 23, 24,
         22, 23, 24, 25, 23, 24, 25, 24])]
    play_notes(loop, shift(build, 112), bell, 0.1, spread=0.4)
    for bar in range(32):
        if bar < 24:
            style = "half" if bar in (0, 1) else ("fill" if bar in (7, 15, 23) else "full")
        elif bar < 28:
            style = "taiko"
        else:
            style = "fill" if bar == 31 else "full"
        drum_bar(loop, rng, bar, style, 0.5)
    buf = circular_echo(loop.buf, loop.beat * 0.75, 0.28, 0.18)
    return circular_reverb(buf, 1.6, 0.22, 21), loop.beat


# The title loop: 84 bpm, 12 bars (34.3 s): A (4), B (4), A' (4), calm.
TITLE_BARS = ["D", "Bm", "G", "A", "G", "A", "Em", "A", "D", "Bm", "G", "Dsus"]


def loop_title():
    bars = TITLE_BARS
    loop = Loop(84, 4 * len(bars))
    rng = np.random.default_rng(11)
    chord_track(loop, bars, 4, 0.22, attack=1.2)
    bass_track(loop, bars, [(0, 0, 2.8), (3, 2, 0.9)], 0.3)
    arp_track(loop, bars[:4], 0.1, pattern=(0, 2, 3, 2, 1, 2, 3, 2), pan=-0.3, bright=0.7)
    arp_track(loop, bars[4:8], 0.1, offset=16, pattern=(0, 1, 2, 3, 2, 3, 1, 2), pan=0.3, bright=0.7)
    arp_track(loop, bars[8:], 0.1, offset=32, pattern=(0, 2, 3, 2, 1, 2, 3, 2), pan=-0.3, bright=0.7)
    a = [(0, 18, 1.5), (1.5, 19, 0.5), (2, 18, 1), (3, 16, 1), (4, 15, 2), (6, 16, 1), (7, 17, 1),
         (8, 18, 1), (9, 17, 0.5), (9.5, 16, 0.5), (10, 15, 1), (11, 14, 1), (12, 15, 4)]
    b = [(0, 17, 1), (1, 18, 1), (2, 20, 2), (4, 19, 1.5), (5.5, 18, 0.5), (6, 17, 2),
         (8, 16, 1), (9, 17, 1), (10, 18, 1), (11, 16, 1), (12, 18, 3), (15, 17, 1)]
    a2 = [(0, 20, 1.5), (1.5, 21, 0.5), (2, 20, 1), (3, 18, 1), (4, 17, 2), (6, 18, 1), (7, 19, 1),
          (8, 18, 1), (9, 17, 1), (10, 16, 1), (11, 17, 1), (12, 15, 4)]
    play_notes(loop, a, koto, 0.3, spread=0.25)
    play_notes(loop, shift(b, 16), flute, 0.2, spread=0.2)
    play_notes(loop, shift(a2, 32), koto, 0.3, spread=0.25)
    play_notes(loop, shift(a2, 32, -5), flute, 0.1, pan=-0.3)
    for bar in range(12):
        loop.add(bar * 4, bell(float(midi(deg(20))), loop.secs(1), 1.8), 0.05, 0.5)
        if bar >= 4:
            loop.add(bar * 4, taiko(rng, 0.9), 0.18, -0.2)
            if bar % 2:
                loop.add(bar * 4 + 2.5, taiko(rng, 1.2), 0.1, 0.2)
        loop.add(bar * 4 + 2, hat(rng, 0.05), 0.05, 0.4)
    buf = circular_echo(loop.buf, loop.beat * 0.75, 0.35, 0.25)
    return circular_reverb(buf, 2.4, 0.3, 22), loop.beat


# The result loop: 105 bpm, 10 bars (22.9 s): a bright tune (4), its answer (4), a tag.
RESULT_BARS = ["D", "G", "A", "D", "Bm", "G", "A", "A", "G", "A"]


def loop_result():
    bars = RESULT_BARS
    loop = Loop(105, 4 * len(bars))
    rng = np.random.default_rng(13)
    chord_track(loop, bars, 4, 0.16)
    bass_track(loop, bars, [(0, 0, 0.9), (1.5, 2, 0.4), (2, 0, 0.9), (3, 3, 0.9)], 0.36)
    arp_track(loop, bars, 0.1, pattern=(0, 1, 2, 1, 3, 1, 2, 1), pan=-0.35)
    tune = [(0, 15, 0.5), (0.5, 16, 0.5), (1, 17, 0.5), (1.5, 18, 0.5), (2, 19, 1), (3, 18, 1),
            (4, 17, 1), (5, 16, 0.5), (5.5, 17, 0.5), (6, 18, 2),
            (8, 18, 0.5), (8.5, 19, 0.5), (9, 20, 1), (10, 19, 1), (11, 18, 1), (12, 17, 1), (13, 16, 1), (14, 15, 2)]
    answer = [(0, 19, 1), (1, 18, 0.5), (1.5, 17, 0.5), (2, 18, 1), (3, 16, 1), (4, 17, 1.5), (5.5, 18, 0.5),
              (6, 17, 2), (8, 16, 1), (9, 17, 1), (10, 18, 0.5), (10.5, 19, 0.5), (11, 20, 1), (12, 19, 3),
              (15, 18, 1)]
    tag = [(0, 20, 1), (1, 19, 1), (2, 18, 1), (3, 17, 1), (4, 16, 1), (5, 17, 1), (6, 16, 0.5), (6.5, 15, 1.5)]
    play_notes(loop, tune, bell, 0.2, spread=0.3)
    play_notes(loop, shift(tune, 0, -5), koto, 0.14, pan=-0.3)
    play_notes(loop, shift(answer, 16), flute, 0.18, spread=0.2)
    play_notes(loop, shift(answer, 16, -5), koto, 0.1, pan=0.3)
    play_notes(loop, shift(tag, 32), bell, 0.2, spread=0.3)
    for bar in range(10):
        drum_bar(loop, rng, bar, "fill" if bar == 9 else ("half" if bar < 2 else "full"), 0.4)
    buf = circular_echo(loop.buf, loop.beat * 0.5, 0.3, 0.2)
    return circular_reverb(buf, 1.4, 0.22, 23), loop.beat


MUSIC = (("BGM_Title", loop_title), ("BGM_InGame", loop_ingame), ("BGM_Result", loop_result))


def _sliding_max(x, h):
    """Max of x over [i - h, i + h] on a circle (van Herk / Gil-Werman)."""
    n, w = len(x), 2 * h + 1
    xp = np.concatenate([x[n - h:], x, x[:h]])
    m = -(-len(xp) // w) * w
    xp = np.concatenate([xp, np.full(m - len(xp), -np.inf)]).reshape(-1, w)
    fwd = np.maximum.accumulate(xp, axis=1).ravel()
    bwd = np.maximum.accumulate(xp[:, ::-1], axis=1)[:, ::-1].ravel()
    return np.maximum(bwd[:n], fwd[w - 1:w - 1 + n])


def _sliding_mean(x, h):
    n = len(x)
    c = np.concatenate([[0.0], np.cumsum(np.concatenate([x[n - h:], x, x[:h]]))])
    return (c[2 * h + 1:2 * h + 1 + n] - c[:n]) / (2 * h + 1)


def limit(buf, ceiling, h=441):
    """A look-ahead peak limiter on the circle, both channels linked: the
    gain is the mean, over +-h samples, of gains each low enough for every
    peak within +-h of it, so no sample passes the ceiling and the gain
    glides over 20 ms instead of bending single samples."""
    need = np.minimum(1.0, ceiling / np.maximum(_sliding_max(np.max(np.abs(buf), axis=0), h), 1e-12))
    return buf * np.minimum(1.0, _sliding_mean(need, h))


def master_music(buf):
    """Brings a loop to the music loudness under the music ceiling: the
    limiter only touches the drum hits that would pass it, and loudness is
    re-measured after it."""
    ceiling = 10 ** (MUSIC_PEAK_DB / 20) * 0.995
    for _ in range(4):
        buf = buf * 10 ** ((MUSIC_LUFS - integrated_lufs(buf)) / 20)
        buf = limit(buf, ceiling)
    peak = db(np.max(np.abs(buf)))
    loud = integrated_lufs(buf)
    if peak > MUSIC_PEAK_DB or abs(loud - MUSIC_LUFS) > 0.2:
        raise RuntimeError("music mastered to %.1f dBFS peak, %.2f LUFS" % (peak, loud))
    return buf


# ---------------------------------------------------------------- effects --

def _sweep(f0, f1, dur, curve=1.0):
    t = _t(dur)
    f = f0 + (f1 - f0) * (t / dur) ** curve
    return t, 2 * np.pi * np.cumsum(f) / RATE


def se_enter(rng):
    """A bright two-note chime for button presses."""
    out = np.zeros(int(0.32 * RATE))
    a = bell(float(midi(88)), 0.05, 0.08)
    b = bell(float(midi(95)), 0.12, 0.14)
    out[:len(a)] += a[:len(out)]
    k = int(0.06 * RATE)
    out[k:k + len(b)] += b[:len(out) - k]
    return out


def se_jump(rng):
    """A springy rise with a little splash; short, so that the five jumps of
    one tap (0.15 s apart) barely overlap."""
    t, ph = _sweep(300, 900, 0.14, 0.7)
    tone = (np.sin(ph) + 0.2 * np.sin(2 * ph)) * np.exp(-t / 0.06)
    splash = _band(rng.standard_normal(len(t)), 1500, 9000) * np.exp(-t / 0.03) * 0.35
    return _edges(tone + splash, 0.003, 0.02)


def se_land(rng):
    """Landing: a soft low plop and a short splash of water."""
    t, ph = _sweep(240, 110, 0.24, 0.5)
    plop = np.sin(ph) * np.exp(-t / 0.08) * 0.6
    splash = _band(rng.standard_normal(len(t)), 1200, 6000) * np.exp(-t / 0.08) * 0.5
    return _edges(plop + splash, 0.002, 0.03)


def se_fall(rng):
    """Falling: a descending slide whistle, then a big splash."""
    t, ph = _sweep(1100, 220, 0.75)
    whistle = np.sin(ph) * (0.8 + 0.2 * np.sin(2 * np.pi * 7 * t)) * np.minimum(t / 0.01, 1)
    whistle *= np.where(t > 0.65, np.exp(-(t - 0.65) / 0.03), 1.0)
    out = np.zeros(int(1.2 * RATE))
    out[:len(whistle)] += whistle * 0.6
    ts = _t(0.5)
    splash = _lowpass(rng.standard_normal(len(ts)), 2500) * np.exp(-ts / 0.12)
    k = int(0.7 * RATE)
    out[k:k + len(ts)] += splash
    return _edges(out, 0.002, 0.05)


# name -> (builder, loudness over its length in LUFS, of the mono file).
# Jump and landing sit a little under the chime and the fall (they come five
# at a time); the landing's low plop needs a dB more than the jump to stand
# as clear of the music.
EFFECTS = {
    "SE_Enter": (se_enter, -17.0),
    "SE_Jump2": (se_jump, -19.0),
    "SE_Land2": (se_land, -19.0),
    "SE_Fall": (se_fall, -16.0),
}


def master_effect(name, sig, target):
    x = sig[None, :]
    gain = 10 ** ((target - effect_lufs(x)) / 20)
    x = x * gain
    peak = db(np.max(np.abs(x)))
    if peak > EFFECT_PEAK_DB:
        raise RuntimeError("%s peaks at %.1f dBFS at %.1f LUFS" % (name, peak, target))
    return x


# ----------------------------------------------------------------- writing --

def pcm16(buf):
    """Interleaved little-endian 16-bit samples; rounding, no dither, so the
    bytes are the same on every run."""
    s = np.clip(np.round(buf * 32767.0), -32768, 32767).astype("<i2")
    return s.T.tobytes()


def write_wav(path, buf):
    with wave.open(path, "wb") as w:
        w.setnchannels(buf.shape[0])
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm16(buf))


def render_all():
    """name -> (channels, n) float samples as mastered, before encoding."""
    out = {}
    for name, fn in MUSIC:
        buf, beat = fn()
        # Every note starts on the sixteenth-note grid; the file starts a
        # thirty-second before the downbeat, so the join lies between two
        # onsets, where the music is as smooth as it ever is.
        out[name] = np.roll(master_music(buf), beat // 8, axis=1)
    for i, (name, (fn, target)) in enumerate(EFFECTS.items()):
        out[name] = master_effect(name, fn(np.random.default_rng(40 + i)), target)
    return out


# Samples of the loop's own end and start that the encoder gets before and
# after it: the first and last granules are then coded in their real
# surroundings instead of next to silence (which costs a burst of broadband
# coding noise, a tick at every join); the LAME info frame then tells a
# gapless decoder to drop them again.
LOOP_CONTEXT = 1152


def _crc16(data):
    crc = 0
    for x in data:
        crc ^= x
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def widen_gapless_trim(mp3, extra):
    """Adds `extra` samples to the encoder delay and to the padding that the
    LAME info frame of `mp3` declares, and re-seals the frame's CRC."""
    data = bytearray(open(mp3, "rb").read())
    info = data.find(b"Info", 0, 64)
    if info < 0 or data[info + 120:info + 124] != b"LAME":
        raise RuntimeError("%s: no LAME info frame" % mp3)
    at = info + 141
    delay = (data[at] << 4) | (data[at + 1] >> 4)
    padding = ((data[at + 1] & 15) << 8) | data[at + 2]
    delay, padding = delay + extra, padding + extra
    if max(delay, padding) > 0xFFF:
        raise RuntimeError("%s: trim does not fit the info frame" % mp3)
    data[at:at + 3] = bytes([delay >> 4, ((delay & 15) << 4) | (padding >> 8), padding & 0xFF])
    crc = _crc16(data[:info + 154])
    data[info + 154:info + 156] = bytes([crc >> 8, crc & 0xFF])
    with open(mp3, "wb") as f:
        f.write(bytes(data))


def build(out):
    d = os.path.join(out, "sounds")
    os.makedirs(d, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        encoders = []
        for name, buf in render_all().items():
            wav = os.path.join(tmp, name + ".wav")
            mp3 = os.path.join(d, name + ".mp3")
            loop = buf.shape[0] == 2
            if loop:
                k = LOOP_CONTEXT
                write_wav(wav, np.concatenate([buf[:, -k:], buf, buf[:, :k]], axis=1))
            else:
                write_wav(wav, buf)
            # Each encoder works alone on its file: running them side by side
            # changes no byte.
            encoders.append((subprocess.Popen((LAME_MUSIC if loop else LAME_EFFECT) + [wav, mp3]), mp3, loop))
        for p, mp3, loop in encoders:
            if p.wait() != 0:
                raise RuntimeError("lame failed on " + mp3)
            if loop:
                widen_gapless_trim(mp3, LOOP_CONTEXT)
    total = sum(os.path.getsize(os.path.join(d, f)) for f in os.listdir(d))
    print("sounds/ %d files, %d KB" % (len(os.listdir(d)), total // 1024))
