#include "base/Ref.h"

#include <cassert>

namespace ke {

void Ref::retain() {
    assert(_referenceCount > 0 && "retain of a destroyed object");
    ++_referenceCount;
}

void Ref::release() {
    assert(_referenceCount > 0 && "release of a destroyed object");
    if (--_referenceCount == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::getInstance()->addObject(this);
    return this;
}

Ref::~Ref() = default;

AutoreleasePool::AutoreleasePool() {
    // Enough for a busy frame; the vectors keep their high-water capacity, so
    // steady frames queue and drain without allocating.
    _objects.reserve(256);
    _draining.reserve(256);
}

AutoreleasePool* AutoreleasePool::getInstance() {
    // Never destroyed: objects may be autoreleased during static destruction.
    static AutoreleasePool* pool = new AutoreleasePool();
    return pool;
}

void AutoreleasePool::addObject(Ref* object) {
    _objects.push_back(object);
}

void AutoreleasePool::clear() {
    // Releases may autorelease more objects (a destructor creating something);
    // those go into the fresh _objects and wait for the next drain.
    _draining.swap(_objects);
    for (size_t i = 0; i < _draining.size(); ++i) _draining[i]->release();
    _draining.clear();
}

bool AutoreleasePool::contains(const Ref* object) const {
    for (const Ref* o : _objects)
        if (o == object) return true;
    return false;
}

}  // namespace ke
