#pragma once
// Lets a screen's scene-changing buttons act once per frame. Several presses
// can land in one frame (the host delivers touches between frames), and the
// scene they ask for is only applied in the next frame: without this, each
// press would report its analytics event again and build a scene that is
// thrown away. A press in a later frame acts again, so a later request during
// a fade still wins, as the director's rule is.
#include <cstdint>

class SceneChangeLatch {
public:
    // True for the first call in the current frame, false for the others.
    bool tryOnce();

private:
    uint64_t frame = UINT64_MAX;
};
