#!/bin/sh
# Regenerates the audio backend's test sounds (sox for the tones, lame for
# the MP3s; LAME's info frame carries the encoder delay and padding, so each
# decodes gaplessly to exactly the length made here). Run from this folder.
set -eu
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# mono_tone.mp3: 0.5 s of 440 Hz, mono, 44.1 kHz, peak 0.5; the shipped
# effects are all stereo, this is the one mono effect the backend meets.
sox -n -r 44100 -c 1 -b 16 "$tmp/mono.wav" synth 0.5 sine 440 vol 0.5 fade t 0.01 0.5 0.01
lame --quiet -b 64 -q 2 "$tmp/mono.wav" mono_tone.mp3

# short_music.mp3: 2 s, stereo, 44.1 kHz, 330 Hz left and 495 Hz right at
# peak 0.4: music short enough to be heard to its end in a test.
sox -n -r 44100 -c 2 -b 16 "$tmp/music.wav" synth 2 sine 330 sine 495 vol 0.4 fade t 0.01 2 0.01
lame --quiet -b 96 -q 2 "$tmp/music.wav" short_music.mp3

# overlong_hum.mp3: 21 s of 200 Hz, mono, 16 kHz, at the lowest bit rate:
# longer than an effect may decode to, in as few bytes as possible.
sox -n -r 16000 -c 1 -b 16 "$tmp/hum.wav" synth 21 sine 200 vol 0.3
lame --quiet -b 8 -q 2 "$tmp/hum.wav" overlong_hum.mp3
