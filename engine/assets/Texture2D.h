#pragma once
// An RGBA8 image, premultiplied by alpha at load, that a renderer backend
// uploads on first use. Sizes: pixels, and points (pixels / content scale).
//
// Who holds the pixels: the texture keeps a CPU copy until the backend has
// uploaded it. A texture read from an image file that stays as it is (the
// cache marks those, see setSourceFile) then lets its copy go, since the GPU
// holds the pixels and the file can give them again; when the context is lost
// the backend re-reads the file before the next upload. Every other texture
// (labels, generated images, render targets, tests' pixels) keeps its copy,
// which is all a lost context leaves of it. hasPixelData() tells which state
// a texture is in; readers that need the pixels after an upload call
// restorePixelData() first.
#include <cstdint>
#include <string>
#include <vector>

#include "base/Ref.h"
#include "base/Types.h"

namespace ke {

// The longest side of any texture the engine makes, and of any picture it
// decodes: GL ES 2 devices report 2048 to 16384, and width * height * 4 must
// stay far from overflowing.
constexpr int kMaxTextureSide = 16384;

class Texture2D : public Ref {
public:
    Texture2D();
    ~Texture2D() override;

    // rgba: width*height*4 bytes, straight alpha; premultiplied here.
    bool initWithRGBA(const uint8_t* rgba, int width, int height, bool premultiply = true);
    // The same, taking the buffer over instead of copying it (a decoded image
    // the caller no longer needs). Left untouched on failure.
    bool initWithRGBA(std::vector<uint8_t>&& rgba, int width, int height, bool premultiply = true);
    // Pixels already premultiplied (decodePng's default), taken over as they are.
    bool initWithPremultipliedRGBA(std::vector<uint8_t>&& rgba, int width, int height);
    // An empty texture of the size (render targets).
    bool initEmpty(int width, int height);

    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    // Points: pixels divided by the director's content scale factor.
    Size getContentSize() const;
    Size getContentSizeInPixels() const { return Size(float(_width), float(_height)); }
    bool hasPremultipliedAlpha() const { return _premultiplied; }
    // The CPU copy: premultiplied when hasPremultipliedAlpha(), rows from the
    // top. Empty once a file-backed texture was uploaded (see the top).
    const std::vector<uint8_t>& getData() const { return _data; }
    bool hasPixelData() const { return !_data.empty(); }
    // The cache key (a full path for files, any name for images in memory).
    const std::string& getPath() const { return _path; }
    void setPath(const std::string& p) { _path = p; }

    // The pixels came from this image file (a full path), decoded and
    // premultiplied as initWithRGBA does, and may be read from it again.
    // Also sets the path. Giving the texture other pixels later clears it.
    void setSourceFile(const std::string& fullPath);
    bool isReloadable() const { return _reloadable; }
    // Frees the CPU copy of a reloadable texture (after its upload); false,
    // and the copy stays, for any other texture.
    bool releasePixelData();
    // Reads a released copy back from the file: true when the pixels are
    // there afterwards. false + one log line when the file no longer decodes
    // to an image of the texture's size. File I/O: never per frame.
    bool restorePixelData();

    // Pixels read back from the backend's copy (a render target's, rows as
    // the backend holds them) while its context lives, kept for the next
    // context; the backend's name stays. false when the size does not match.
    bool keepBackendPixels(std::vector<uint8_t>&& premultipliedRgba);
    // Frees a copy that the backend holds too (kept pixels, uploaded again).
    void dropKeptPixels() { std::vector<uint8_t>().swap(_data); }

    // Backend handle (GL texture name); 0 until uploaded. The backend owns it
    // and frees it when the texture is destroyed (through the release hook).
    uint32_t getBackendId() const { return _backendId; }
    void setBackendId(uint32_t id) { _backendId = id; }
    // Called by the destructor so the backend can free its handle.
    static void setReleaseHook(void (*hook)(Texture2D*));

    // Linear filtering by default; nearest for pixel-exact tests.
    void setAntiAlias(bool on) { _antiAlias = on; }
    bool isAntiAlias() const { return _antiAlias; }

private:
    bool adopt(std::vector<uint8_t>&& rgba, int width, int height, bool premultiply, bool premultiplied);
    void dropBackendCopy();
    bool checkSize(int width, int height) const;
    void premultiplyData();

    int _width = 0, _height = 0;
    bool _premultiplied = true;
    bool _antiAlias = true;
    bool _reloadable = false;
    std::vector<uint8_t> _data;
    std::string _path;
    uint32_t _backendId = 0;
};

}  // namespace ke
