#!/usr/bin/env python3
"""Spectrograms of every sound in Resources/sounds, for a person to look at.

    python3 tools/art/sound_pictures.py OUT_DIR [SOUNDS_DIR]

Each file is decoded as the game decodes it (the `mpg123` command, gapless)
and drawn by sox: OUT_DIR/NAME.png over the whole sound and, for the music,
OUT_DIR/NAME_join.png over the two seconds either side of the loop's join
(end, then start again), where a tick would show as a vertical line. Prints
every sound's duration, sample peak and loudness (BS.1770: gated for the
music, over its length for the effects).
"""

import os
import subprocess
import sys
import tempfile
import wave

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))


def _ensure_numpy():
    try:
        import numpy  # noqa: F401
    except ImportError:
        system = "/usr/bin/python3"
        if os.path.realpath(sys.executable) != os.path.realpath(system) and os.path.exists(system):
            os.execv(system, [system] + sys.argv)
        sys.stderr.write("sound_pictures.py: needs numpy (Debian package python3-numpy)\n")
        sys.exit(2)


_ensure_numpy()
sys.path.insert(0, HERE)

import numpy as np  # noqa: E402

from artlib import audio  # noqa: E402


def decode(mp3, wav):
    subprocess.run(["mpg123", "-q", "-w", wav, mp3], check=True)
    with wave.open(wav) as w:
        ch, rate, n = w.getnchannels(), w.getframerate(), w.getnframes()
        x = np.frombuffer(w.readframes(n), dtype="<i2").astype(np.float64) / 32768.0
    return rate, x.reshape(-1, ch).T


def spectrogram(wav, png, title):
    subprocess.run(["sox", wav, "-n", "remix", "-", "spectrogram", "-x", "1200", "-y", "513", "-z", "100",
                    "-t", title, "-o", png], check=True)


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    out = os.path.abspath(argv[1])
    sounds = os.path.abspath(argv[2]) if len(argv) > 2 else os.path.join(REPO, "Resources", "sounds")
    os.makedirs(out, exist_ok=True)
    print("%-16s %9s %6s %10s %10s" % ("file", "seconds", "ch", "peak dBFS", "LUFS"))
    with tempfile.TemporaryDirectory() as tmp:
        for name in sorted(os.listdir(sounds)):
            if not name.endswith(".mp3"):
                continue
            base = name[:-4]
            wav = os.path.join(tmp, base + ".wav")
            rate, x = decode(os.path.join(sounds, name), wav)
            music = base.startswith("BGM_")
            loud = audio.integrated_lufs(x, rate) if music else audio.effect_lufs(x, rate)
            print("%-16s %9.3f %6d %10.2f %10.2f" % (name, x.shape[1] / rate, x.shape[0],
                                                     audio.db(np.max(np.abs(x))), loud))
            spectrogram(wav, os.path.join(out, base + ".png"), name)
            if music:
                k = min(2 * rate, x.shape[1] // 2)
                join = np.concatenate([x[:, -k:], x[:, :k]], axis=1)
                jw = os.path.join(tmp, base + "_join.wav")
                with wave.open(jw, "wb") as w:
                    w.setnchannels(x.shape[0])
                    w.setsampwidth(2)
                    w.setframerate(rate)
                    w.writeframes(np.clip(np.round(join * 32768), -32768, 32767).astype("<i2").T.tobytes())
                spectrogram(jw, os.path.join(out, base + "_join.png"), name + ": end, then start (join at the middle)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
