#pragma once
// The F1 statistics overlay of the desktop window: frames per second, the
// game's time per frame (update + visit + GL submission, milliseconds), draw
// calls and quads of the scene (without the overlay's own), its overdraw
// (pixels covered ÷ screen pixels) with the share drawn unblended, and the
// node count. Text from stb_easy_font, drawn as untextured quads through the
// renderer in the window's top-left corner. Buffers are made once: drawing
// allocates nothing.
#include <cstddef>
#include <vector>

#include "base/Types.h"
#include "render/Renderer.h"

namespace ke {

class DebugOverlay {
public:
    DebugOverlay();

    // The host loop reports each presented frame and how long the game took
    // for it (seconds); figures are averaged over half a second.
    void recordFrame(double nowSeconds, double gameSeconds);

    // The last touch, shown on a fourth line (id < 0: none yet).
    void setLastTouch(int id, bool down, const Vec2& points);

    void draw(Renderer* renderer, const RendererStats& scene, size_t nodes);

    double getFramesPerSecond() const { return _fps; }
    double getFrameMilliseconds() const { return _frameMs; }
    // The text of the last draw.
    const char* getText() const { return _text; }

private:
    double _windowStart = -1, _gameSum = 0;
    unsigned _framesInWindow = 0;
    double _fps = 0, _frameMs = 0;
    int _touchId = -1;
    bool _touchDown = false;
    Vec2 _touch;
    char _text[256] = {};
    std::vector<char> _fontVertices;  // stb_easy_font output
    std::vector<Quad> _quads;
};

}  // namespace ke
