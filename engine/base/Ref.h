#pragma once
// Intrusive reference counting. An object starts with one reference owned by
// its creator; create...() functions hand it to the autorelease pool, which
// drops that reference when the pool is drained at the end of the frame.
// Containers and parents retain what they hold.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ke {

class Ref {
public:
    void retain();
    // Deletes the object when the last reference goes.
    void release();
    // Queues one release for the next drain of the current pool; returns this.
    Ref* autorelease();
    unsigned int getReferenceCount() const { return _referenceCount; }
    virtual ~Ref();

protected:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

private:
    unsigned int _referenceCount = 1;
};

// One pool, drained once per frame by Director::mainLoop (and by tests).
class AutoreleasePool {
public:
    static AutoreleasePool* getInstance();
    void addObject(Ref* object);
    // Releases every queued object once. Objects autoreleased while draining
    // are queued for the next drain.
    void clear();
    bool contains(const Ref* object) const;
    size_t size() const { return _objects.size(); }

private:
    AutoreleasePool();
    std::vector<Ref*> _objects;
    std::vector<Ref*> _draining;
};

// Owning smart pointer for Ref objects: retains on copy/assign, releases on reset.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : _p(p) {
        if (_p) _p->retain();
    }  // NOLINT: implicit on purpose
    RefPtr(const RefPtr& o) : _p(o._p) {
        if (_p) _p->retain();
    }
    RefPtr(RefPtr&& o) noexcept : _p(o._p) { o._p = nullptr; }
    ~RefPtr() {
        if (_p) _p->release();
    }
    RefPtr& operator=(const RefPtr& o) {
        reset(o._p);
        return *this;
    }
    RefPtr& operator=(RefPtr&& o) noexcept {
        if (this != &o) {
            if (_p) _p->release();
            _p = o._p;
            o._p = nullptr;
        }
        return *this;
    }
    RefPtr& operator=(T* p) {
        reset(p);
        return *this;
    }
    void reset(T* p = nullptr) {
        if (p) p->retain();
        if (_p) _p->release();
        _p = p;
    }
    T* get() const { return _p; }
    T* operator->() const { return _p; }
    T& operator*() const { return *_p; }
    explicit operator bool() const { return _p != nullptr; }
    operator T*() const { return _p; }  // NOLINT

private:
    T* _p = nullptr;
};

}  // namespace ke

// The create() pattern of the game and engine classes: allocate, init, autorelease.
#define KE_CREATE_FUNC(T)              \
    static T* create() {               \
        T* p = new (std::nothrow) T(); \
        if (p && p->init()) {          \
            p->autorelease();          \
            return p;                  \
        }                              \
        delete p;                      \
        return nullptr;                \
    }
