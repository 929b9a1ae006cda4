#pragma once
// The browser's OpenAL (emscripten) ships al.h and alc.h only. The backend asks for each extension
// before it uses one (a browser offers none of these), so the names need only exist: the values
// are the ones OpenAL Soft's extension header gives them.
#include <AL/al.h>
#include <AL/alc.h>

#define AL_DIRECT_CHANNELS_SOFT 0x1033
#define AL_STEREO_ANGLES 0x1030
#define ALC_FORMAT_CHANNELS_SOFT 0x1990
#define ALC_FORMAT_TYPE_SOFT 0x1991
#define ALC_FLOAT_SOFT 0x1406
#define ALC_STEREO_SOFT 0x1501
#define ALC_HRTF_SOFT 0x1992
#define ALC_OUTPUT_LIMITER_SOFT 0x199A
typedef ALCdevice* (*LPALCLOOPBACKOPENDEVICESOFT)(const ALCchar*);
typedef void (*LPALCRENDERSAMPLESSOFT)(ALCdevice*, ALCvoid*, ALCsizei);
typedef void (*LPALCDEVICEPAUSESOFT)(ALCdevice*);
typedef void (*LPALCDEVICERESUMESOFT)(ALCdevice*);
