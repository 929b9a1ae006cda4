#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "base/ProcessReset.h"
#include "base/Ref.h"

namespace ke {
class Animation;
}
namespace tinyxml2 {
class XMLElement;
}

// Process-wide catalogue of animated objects read from "Object.xml": the frame each object
// shows at rest and its named animations. Created on first use and never destroyed; entries are
// added or replaced, and removed only by the process reset (base/ProcessReset.h) of tests and
// benchmarks, after which the next lookup reads the file again.
class ObjectManager {
public:
    static ObjectManager* sharedManager();
    virtual ~ObjectManager();

    // True at once when the object is known; otherwise reads the whole file and answers whether
    // it could be read and parsed (not whether the name was in it).
    bool loadObject(const char* objectName);
    // The frame name of the object, or nullptr (load failed or unknown object). The text lives
    // as long as the catalogue keeps the entry.
    const char* spriteFrameNameForObject(const char* objectName);
    // Animation objectName + "-" + animationName, set to stay on its last frame when it ends;
    // nullptr when unknown. The catalogue keeps the only long-lived reference: the same object
    // is handed out on every call.
    ke::Animation* animationByName(const char* animationName, const char* objectName);
    // Reads the file again, replacing every entry it holds. The animations keep the frames they
    // were built from, so whoever reloads the sprite sheets without a process reset calls this
    // to rebuild them from the new frames. False as loadObject.
    bool reloadCatalogue() { return readCatalogue(); }

protected:
    ObjectManager() = default;

private:
    // Reading the file: every object element in turn, each a numbered family of `count` objects
    // or a single one; a family too large, and every object past the entry budget, is left out.
    bool readCatalogue();
    void registerObjects(const tinyxml2::XMLElement* root, const std::string& path);
    void registerFamily(const tinyxml2::XMLElement* object, const char* name, const char* frame, long count);
    void registerObject(const tinyxml2::XMLElement* object, const char* name, const char* frame);
    // Each named animation of the object under "<objectName>-<animation>"; a family's member
    // (1 and up) fills the frame-name patterns with its number, 0 takes them as written.
    void registerAnimations(const tinyxml2::XMLElement* object, const std::string& objectName, int member);
    void setFrame(const std::string& object, const std::string& frame);
    static const ke::ProcessResetHook resetHook;

    // Ordered maps with a transparent comparator: lookups by string_view from stack buffers
    // do not allocate (riders look up their animations on every jump and landing).
    std::map<std::string, std::string, std::less<>> objectFrames;
    std::map<std::string, ke::RefPtr<ke::Animation>, std::less<>> objectAnimations;
};
