#pragma once
// Named sprite frames from texture-atlas property lists (the XML plist that
// sheet packers write: a "frames" dictionary and a "metadata" dictionary with
// the texture's file name). Lookup is by frame name across every loaded sheet;
// each sheet remembers its frames so it can be unloaded alone.
//
// Frame rectangles are in texture pixels with the origin at the texture's top
// left (rows as stored in the image). A rotated frame is stored turned 90
// degrees clockwise: its rect keeps the picture's own (unrotated) width and
// height, and it covers height x width pixels of the texture.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ke {

class SpriteFrame;
class Texture2D;

class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();
    // Tests: releases every frame and drops the instance.
    static void destroyInstance();

    // Loads the sheet's frames (formats 0 to 3). The texture is the metadata's
    // textureFileName, relative to the plist's folder, or else the plist's
    // name with ".png". A sheet that is already loaded is not read again.
    // false + a log line when the plist or its texture cannot be read or
    // parsed; nothing is added then.
    bool addSpriteFramesWithFile(const std::string& plist);
    // The same with the texture given (found through the search paths, else
    // in the plist's folder).
    bool addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;
    // Starts the load of the sheet's texture, found as addSpriteFramesWithFile finds it, without
    // its frames, which need the content scale of a view that may not exist yet. With the texture
    // cache decoding on workers the decode runs from here on, beside whatever the caller does
    // next; addSpriteFramesWithFile then finds the texture in the cache. false when the sheet
    // or its texture cannot be read (addSpriteFramesWithFile will say why).
    bool prefetchTexture(const std::string& plist);
    // For a sheet a later screen loads: its texture decodes on a worker whatever the texture
    // cache's mode, and no frame waits for it until the sheet is loaded
    // (TextureCache::prefetchImage). true when the sheet is loaded already or its texture is
    // cached or decoding; false, logged once, when the sheet cannot be read.
    bool prefetchTextureInBackground(const std::string& plist);

    // Retains the frame; it replaces any frame of that name.
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // nullptr when no loaded sheet has the name. The first miss of a name
    // logs an error line; later misses of it stay quiet, so that a picture
    // missing from a sheet is reported once, not once per frame drawn.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    // The same question without the log line.
    bool hasSpriteFrame(const std::string& name) const { return _frames.count(name) != 0; }

    // Drops the frames that this sheet brought (not the ones a later sheet or
    // addSpriteFrame has since put under the same names). The texture stays
    // in the texture cache.
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFrames();

    size_t getSpriteFrameCount() const { return _frames.size(); }
    // The frame names a loaded sheet brought, in file order; empty if not loaded.
    std::vector<std::string> getSpriteFrameNames(const std::string& plist) const;

    ~SpriteFrameCache();

private:
    SpriteFrameCache() = default;
    bool loadSheet(const std::string& plist, const std::string* textureFile);
    // The sheet's parsed file and its texture's full path; false when it cannot be read or parsed.
    struct SheetFile;
    bool readSheet(const std::string& path, const std::string* textureFile, SheetFile& sheet) const;
    void put(const std::string& name, SpriteFrame* frame, const std::string& sheet);
    std::string sheetKey(const std::string& plist) const;

    struct Entry {
        SpriteFrame* frame;  // retained
        std::string sheet;   // full path of the plist that brought it; "" if added by hand
    };
    std::unordered_map<std::string, Entry> _frames;
    std::unordered_map<std::string, std::vector<std::string>> _sheets;  // plist full path -> names
    mutable std::unordered_set<std::string> _missingReported;           // names whose miss was logged
    mutable bool _missingCapped = false;  // so many were missing that no more are logged
};

}  // namespace ke
