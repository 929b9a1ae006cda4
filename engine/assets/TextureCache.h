#pragma once
// Owns the loaded textures, one per image file, keyed by the file's full path.
// The cache holds one reference on each texture; sprites and frames that use a
// texture hold their own, so removing it from the cache frees it only when the
// last user lets go.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/Ref.h"

namespace ke {

class Image;
class Texture2D;

class TextureCache : public Ref {
public:
    static TextureCache* getInstance();
    // Tests: drops every texture and the instance.
    static void destroyInstance();

    // Loads the file (resolved through the search paths) once; later calls
    // answer the cached texture. nullptr + one log line when it cannot load,
    // and nullptr without a word for the rest of the cache's life (a file
    // under the writable folder excepted: it is tried each time).
    // The texture belongs to the cache: retain it to keep it past a removal.
    // Its CPU copy goes once the renderer has uploaded it, and comes back from
    // the file when needed, except for files under the writable folder, which
    // may be rewritten under the texture (see Texture2D).
    Texture2D* addImage(const std::string& file);
    // A texture from a decoded image under `key` (used as it is); the cached
    // one when the key is already present. The texture keeps its CPU copy:
    // nothing says the key names the file the image came from.
    Texture2D* addImage(Image* image, const std::string& key);
    // By key as given, or by the full path the key resolves to; nullptr if absent.
    Texture2D* getTextureForKey(const std::string& key) const;

    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    // Drops the textures that only the cache holds and that their file can
    // give again (a low-memory request): nothing on screen, in a sheet or in
    // a node loses its picture, and a later addImage reads the file anew.
    // Textures made from pixels in memory stay. Answers the bytes freed
    // (width * height * 4 each).
    size_t removeUnusedTextures();

    size_t getTextureCount() const { return _textures.size(); }
    // Memory of the cached pixels, wherever they live (GPU, CPU copy or
    // both): the sum of width * height * 4 bytes.
    size_t getTotalBytes() const;

    // ---- decoding on worker threads (start-up) ---------------------------
    // While on, addImage(file) reads the file, learns the size from the PNG
    // header and answers at once with a texture of that size whose pixels a
    // worker thread decodes meanwhile: the texture is in the cache when the
    // call returns, as before, and the caller goes on with the next sheet or
    // the first scene. The pixels reach their textures in finishDecodes(),
    // which the renderer calls before it draws (uploads stay on the GL
    // thread). Off by default: a texture's pixels are then there when addImage
    // returns. Hosts switch it on for the launch.
    void setDecodeOnWorkers(bool on);
    bool isDecodeOnWorkers() const { return _decodeOnWorkers; }
    // Waits for every decode under way and gives each texture its pixels
    // (premultiplied as always). A file that does not decode leaves its
    // texture transparent (and in the cache: the file is not read again),
    // with one error line. Cheap when nothing is pending.
    void finishDecodes();
    bool hasPendingDecodes() const { return !_pending.empty(); }

    // ---- preparing what a later screen needs -----------------------------
    // Starts the file's decode on a worker thread whatever the mode above,
    // for a texture that no one draws yet: the texture goes into the cache at
    // once (its size from the PNG header) and no frame waits for it until it
    // is asked for (addImage or getTextureForKey of it), from which point it
    // is one of the decodes finishDecodes and handOverDecodes wait for. The
    // file is read here, on the calling thread. true when the file is cached
    // already or its decode started; false (nothing logged: the later load
    // says why) when it cannot be read or is not a PNG it can size.
    bool prefetchImage(const std::string& file);
    // Gives every finished decode's pixels to its texture and waits for the
    // decodes of textures that were asked for; prefetched ones still under
    // way go on. The renderer calls it before it draws. Cheap when nothing is
    // pending.
    void handOverDecodes();
    // Whether the texture is still waiting for its pixels.
    bool isDecodePending(const Texture2D* texture) const;
    // Whether a worker is still decoding the file: once it is not, asking for the texture costs
    // the next frame no wait. It asks for nothing itself: a prefetch stays one that no frame
    // waits for.
    bool isDecodeRunning(const std::string& file) const;

    // Whether every pixel of the rectangle (texture pixels, rows from the top)
    // is fully opaque, known for textures the cache read from files; false
    // when it is not known. Draws of opaque pictures need no blending.
    bool isOpaque(const Texture2D* texture, int x, int y, int width, int height) const;

    // Where each file's load went, milliseconds, in load order (start-up
    // figures): reading the file, decoding it (on the worker when decoded
    // there), waiting for a worker in finishDecodes, and the GL upload the
    // renderer reports. The first kMaxLoadRecords loads only: a session that
    // changes screens for hours keeps no history of them.
    struct LoadRecord {
        std::string path;
        const Texture2D* texture;  // identity only
        double readMs = 0, decodeMs = 0, waitMs = 0, uploadMs = 0;
        bool onWorker = false;
        double startedAt = 0;  // steady clock, seconds: when addImage began
    };
    // The first kMaxLoadRecords loads only (a launch makes a dozen): a long
    // session that loads the result screen's sheet after every run keeps no
    // record of each.
    static constexpr size_t kMaxLoadRecords = 64;
    const std::vector<LoadRecord>& getLoadRecords() const { return _records; }
    void clearLoadRecords() { _records.clear(); }
    void noteUpload(const Texture2D* texture, double milliseconds);

    ~TextureCache() override;

private:
    struct PendingDecode;
    // One bit a pixel: alpha is 255.
    struct OpaqueMask {
        int width = 0, height = 0;
        std::vector<uint64_t> bits;  // (width + 63) / 64 words a row
        static OpaqueMask of(const uint8_t* rgba, int width, int height);
    };
    TextureCache() = default;
    std::map<std::string, Texture2D*>::const_iterator find(const std::string& key) const;
    Texture2D* loadImage(const std::string& path);
    Texture2D* startDecode(const std::string& path, std::vector<uint8_t>&& bytes, double readMs,
                           double startedAt, bool wanted);
    void addRecord(LoadRecord&& record);
    // The pending decode of the texture, nullptr when there is none.
    PendingDecode* pendingOf(const Texture2D* texture) const;
    // Joins the job's worker and gives its texture the pixels (or transparency, with a line).
    void handOver(PendingDecode& job);

    std::map<std::string, Texture2D*> _textures;  // retained
    bool _decodeOnWorkers = false;
    std::vector<std::unique_ptr<PendingDecode>> _pending;
    std::vector<LoadRecord> _records;
    std::map<const Texture2D*, OpaqueMask> _opaque;  // for textures in _textures
    // Files that did not load (not under the writable folder, which is rewritten): not tried again.
    std::set<std::string> _failed;
};

}  // namespace ke
