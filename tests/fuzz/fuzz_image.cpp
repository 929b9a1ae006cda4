// libFuzzer harness for picture files: the bytes the texture cache reads go
// through decodePng, in both alpha modes the engine asks for, with the
// default limits.
#include <cstddef>
#include <cstdint>

#include "assets/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ke::DecodedImage image = ke::decodePng(data, size, ke::ImageAlpha::Premultiplied);
    if (image.ok()) {
        // What the texture would receive must be exactly the picture's size.
        if (image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) __builtin_trap();
        // No more pixels than the file's bytes can inflate to (RGBA from 1-bit grey is 32 times the
        // compressed rows at most): a header alone cannot ask for megabytes.
        if (uint64_t(image.rgba.size()) > uint64_t(size) * ke::kMaxDeflateRatio * 32) __builtin_trap();
        ke::DecodedImage straight = ke::decodePng(data, size, ke::ImageAlpha::Straight);
        if (!straight.ok() || straight.rgba.size() != image.rgba.size()) __builtin_trap();
    }
    return 0;
}
