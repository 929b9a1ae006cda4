#pragma once
// Pictures in memory: RGBA8, rows from the top. PNG is the one format read;
// anything else is refused. decodePng() is where every picture file of the
// game is parsed: the texture cache, a texture reading its file again and
// Image all go through it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/Texture2D.h"
#include "base/Ref.h"

namespace ke {

// The most pixels one decoded picture may have (64 MiB of RGBA). The game's
// largest sheet has 1.4 million.
constexpr uint64_t kMaxImagePixels = uint64_t(4096) * 4096;

// Deflate's best case: a 258-byte match in two bits. No zlib or deflate
// stream inflates to more than this many times its own size, so a file's
// size bounds what its compressed data can hold.
constexpr uint64_t kMaxDeflateRatio = 1032;

struct ImageLimits {
    uint32_t maxSide = uint32_t(kMaxTextureSide);
    uint64_t maxPixels = kMaxImagePixels;
};

enum class ImageAlpha { Straight, Premultiplied };

struct DecodedImage {
    int width = 0, height = 0;
    bool hasAlpha = false;      // an alpha channel or a transparency chunk
    std::vector<uint8_t> rgba;  // width * height * 4 bytes
    std::string error;          // why there is no picture; empty when there is one
    bool ok() const { return error.empty(); }
};

// PNG bytes to RGBA8 pixels, straight or premultiplied as a texture keeps
// them (premultiplyAlpha's rounding). Sizes beyond `limits`, and sizes the
// file is too short to hold however well it is compressed, are refused from
// the header, before anything is allocated for the pixels.
// A pure function: no GL, no logging, no shared or global state, so it may
// run on any thread, on several at once.
DecodedImage decodePng(const uint8_t* data, size_t size, ImageAlpha alpha = ImageAlpha::Premultiplied,
                       const ImageLimits& limits = ImageLimits());

// The size a PNG's header gives, once the header has passed the checks
// decodePng makes before it allocates (default limits, and enough bytes in
// the file to hold that many pixels). Same threading as decodePng.
bool readPngSize(const uint8_t* data, size_t size, int& width, int& height, std::string& error);

// Multiplies the colour of each RGBA8 pixel by its alpha, rounding to nearest.
void premultiplyAlpha(uint8_t* rgba, size_t bytes);

// A decoded picture with straight alpha (captures, saved files, tests).
class Image : public Ref {
public:
    Image() = default;
    ~Image() override;

    // The name is resolved through the search paths and read through
    // FileUtils. false + one log line naming the file when it is missing, is
    // no PNG, is damaged or is too large.
    bool initWithImageFile(const std::string& name);
    // Encoded bytes (PNG). false + one log line when they do not decode.
    bool initWithImageData(const uint8_t* data, size_t size);
    // Copies width*height*4 bytes of straight RGBA.
    bool initWithRawData(const uint8_t* rgba, int width, int height);

    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    const uint8_t* getData() const { return _data.empty() ? nullptr : _data.data(); }
    size_t getDataLen() const { return _data.size(); }
    // Hands the pixels over (a texture made from a decoded file), leaving
    // the image empty: one copy of a large sheet in memory instead of two.
    std::vector<uint8_t> takeData();
    // Whether the source had an alpha channel (raw data always counts as having one).
    bool hasAlpha() const { return _hasAlpha; }

    // Encodes as PNG into `path` (a full path), as RGBA or, with isRGBA false,
    // as RGB without the alpha channel. false + one log line on failure.
    bool saveToFile(const std::string& path, bool isRGBA = true) const;
    // The PNG bytes; empty on failure.
    std::vector<uint8_t> encodePng(bool isRGBA = true) const;

    // Turns the rows upside down (GL reads pixels bottom row first).
    void flipVertical();

private:
    bool adopt(DecodedImage&& image);

    int _width = 0, _height = 0;
    bool _hasAlpha = true;
    std::vector<uint8_t> _data;
};

// Reads a picture file (a name resolved through the search paths) into
// pixels for a texture: FileUtils, then decodePng, with one log line naming
// the file when there is no picture. Game thread only (FileUtils).
DecodedImage loadPngFile(const std::string& name, ImageAlpha alpha = ImageAlpha::Premultiplied);

}  // namespace ke
