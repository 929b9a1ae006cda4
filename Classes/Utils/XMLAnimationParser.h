#pragma once

#include <string>

namespace tinyxml2 {
class XMLElement;
}
namespace ke {
class Animation;
}

// Turns one "animation" element of the object catalogue into a frame animation played once.
// The element carries "delay" (seconds per frame) and "frame" children with a "name" each.
class XMLAnimationParser {
public:
    // Frame names as written. Frames missing from the sprite-frame cache are skipped. nullptr
    // (and one log line with the element's line) when "delay" is not a usable frame delay
    // (see AnimateCreator::isUsableDelay).
    static ke::Animation* animationFromXMLNode(const tinyxml2::XMLElement* element);
    // Each frame name used as a pattern filled with i (see formatName).
    static ke::Animation* animationFromXMLNode(const tinyxml2::XMLElement* element, int i);

    // printf-style filling of a name taken from data: every integer conversion (%d, %i, with
    // flags and width) takes i, "%%" gives "%", and any other conversion is copied literally,
    // so a malformed name from the file cannot read arguments that were never passed. A width
    // above kMaxNameWidth is copied literally too (a name is not a billion characters long);
    // tooWide, when given, says whether that happened.
    static std::string formatName(const char* pattern, int i, bool* tooWide = nullptr);
    static constexpr int kMaxNameWidth = 32;

    XMLAnimationParser() = delete;
};
