// The sound files' readers: an input played as an effect (decoded whole) and
// as music (checked, then streamed, looping, for a second of mixing) on the
// OpenAL backend's loopback mixer. The frame walk and the decoder must end,
// and cost no more than the file can hold.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "audio/openal/OpenALAudio.h"

using namespace ke;

namespace {
OpenALAudio* mixer = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initEngine();
    // One mixer for the whole run: opening one is the slow part.
    mixer = createOpenALLoopbackAudioEngine(48000);
    if (!mixer) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::writeInput("input.mp3", data, size);
    std::vector<float> out(800 * 2);
    mixer->playEffect(path);
    mixer->playBackgroundMusic(path, true);
    for (int frame = 0; frame < 60; ++frame) mixer->render(out.data(), 800);
    mixer->stopAllEffects();
    mixer->unloadEffect(path);
    mixer->stopBackgroundMusic(true);
    return 0;
}
