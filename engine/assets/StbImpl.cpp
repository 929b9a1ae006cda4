// The one translation unit that compiles the stb single-header libraries
// (Debian's libstb-dev ships them header-only, with the implementation inside).
// Everyone else includes <stb/...> for the declarations only.
//
// Pictures are decoded by libspng (Image.cpp) and fonts rasterised by
// FreeType (TTFont.cpp), and the particle file's embedded texture is
// inflated by zlib (ParticleSystem.cpp). What stays of stb is PNG writing:
// no stb image decoder is compiled in, so no path can reach one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wtype-limits"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#pragma GCC diagnostic pop
