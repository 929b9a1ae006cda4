#include "assets/TextureCache.h"

#include "assets/FileUtils.h"
#include "assets/Image.h"
#include "assets/Texture2D.h"
#include "base/Log.h"

namespace ke {

namespace {
constexpr const char* kTag = "TextureCache";

bool isUnderWritablePath(const std::string& path) {
    const std::string writable = FileUtils::getInstance()->getWritablePath();
    return !writable.empty() && path.compare(0, writable.size(), writable) == 0;
}

TextureCache*& instanceSlot() {
    static TextureCache* instance = nullptr;
    return instance;
}
}  // namespace

TextureCache* TextureCache::getInstance() {
    TextureCache*& slot = instanceSlot();
    if (!slot) slot = new TextureCache();
    return slot;
}

void TextureCache::destroyInstance() {
    TextureCache*& slot = instanceSlot();
    if (slot) slot->release();
    slot = nullptr;
}

TextureCache::~TextureCache() { removeAllTextures(); }

std::map<std::string, Texture2D*>::const_iterator TextureCache::find(const std::string& key) const {
    auto it = _textures.find(key);
    if (it != _textures.end() || key.empty()) return it;
    return _textures.find(FileUtils::getInstance()->fullPathForFilename(key));
}

Texture2D* TextureCache::addImage(const std::string& file) {
    if (file.empty()) {
        logTagged(LogPriority::Warn, kTag, "addImage with an empty file name");
        return nullptr;
    }
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    auto it = _textures.find(path);
    if (it != _textures.end()) return it->second;

    DecodedImage image = loadPngFile(path);  // logs why it failed
    if (!image.ok()) return nullptr;
    const int width = image.width, height = image.height;
    auto* texture = new Texture2D();
    if (!texture->initWithPremultipliedRGBA(std::move(image.rgba), width, height)) {
        logTagged(LogPriority::Warn, kTag, "cannot make a texture of %d x %d pixels for %s", width, height,
                  path.c_str());
        texture->release();
        return nullptr;
    }
    // Files under the writable folder are rewritten while a texture of their
    // old pixels may still be shown (screenshots): only those texture copies
    // are kept, the assets can be read again after an upload.
    if (isUnderWritablePath(path))
        texture->setPath(path);
    else
        texture->setSourceFile(path);
    _textures.emplace(path, texture);  // the creation reference becomes the cache's
    return texture;
}

Texture2D* TextureCache::addImage(Image* image, const std::string& key) {
    if (!image || !image->getData()) {
        logTagged(LogPriority::Warn, kTag, "no image to make the texture %s from", key.c_str());
        return nullptr;
    }
    auto it = _textures.find(key);
    if (it != _textures.end()) return it->second;

    auto* texture = new Texture2D();
    if (!texture->initWithRGBA(image->getData(), image->getWidth(), image->getHeight())) {
        logTagged(LogPriority::Warn, kTag, "cannot make a texture of %d x %d pixels for %s", image->getWidth(),
                  image->getHeight(), key.c_str());
        texture->release();
        return nullptr;
    }
    texture->setPath(key);
    _textures.emplace(key, texture);  // the creation reference becomes the cache's
    return texture;
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
    auto it = find(key);
    return it == _textures.end() ? nullptr : it->second;
}

void TextureCache::removeTexture(Texture2D* texture) {
    if (!texture) return;
    for (auto it = _textures.begin(); it != _textures.end(); ++it) {
        if (it->second == texture) {
            _textures.erase(it);
            texture->release();
            return;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& key) {
    auto it = find(key);
    if (it == _textures.end()) return;
    Texture2D* texture = it->second;
    _textures.erase(it);
    texture->release();
}

void TextureCache::removeAllTextures() {
    std::map<std::string, Texture2D*> old;
    old.swap(_textures);
    for (auto& entry : old) entry.second->release();
}

size_t TextureCache::getTotalBytes() const {
    size_t total = 0;
    for (const auto& entry : _textures) {
        total += size_t(entry.second->getPixelsWide()) * size_t(entry.second->getPixelsHigh()) * 4;
    }
    return total;
}

}  // namespace ke
