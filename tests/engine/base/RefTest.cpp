#include <gtest/gtest.h>

#include "base/Ref.h"
#include "base/Vector.h"
#include "support/AllocationCounter.h"

namespace ke {
namespace {

// Counts live instances so a test sees exactly when objects die.
class Probe : public Ref {
public:
    static int alive;
    Probe() { ++alive; }
    ~Probe() override { --alive; }
    static Probe* create() { return static_cast<Probe*>((new Probe())->autorelease()); }
};
int Probe::alive = 0;

class SpawningProbe : public Probe {
public:
    ~SpawningProbe() override { Probe::create(); }
};

class RefTest : public ::testing::Test {
protected:
    void SetUp() override {
        AutoreleasePool::getInstance()->clear();
        Probe::alive = 0;
    }
    void TearDown() override { AutoreleasePool::getInstance()->clear(); }
};

TEST_F(RefTest, AutoreleasedObjectLivesUntilTheDrainUnlessRetained) {
    Probe* kept = Probe::create();
    Probe* dropped = Probe::create();
    kept->retain();
    EXPECT_TRUE(AutoreleasePool::getInstance()->contains(dropped));
    EXPECT_EQ(Probe::alive, 2);

    AutoreleasePool::getInstance()->clear();
    EXPECT_EQ(Probe::alive, 1);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    EXPECT_EQ(AutoreleasePool::getInstance()->size(), 0u);
    kept->release();
    EXPECT_EQ(Probe::alive, 0);
}

TEST_F(RefTest, ObjectsAutoreleasedDuringADrainWaitForTheNextOne) {
    (new SpawningProbe())->autorelease();
    AutoreleasePool::getInstance()->clear();
    // The spawning probe is gone; the one its destructor made is queued.
    EXPECT_EQ(Probe::alive, 1);
    EXPECT_EQ(AutoreleasePool::getInstance()->size(), 1u);
    AutoreleasePool::getInstance()->clear();
    EXPECT_EQ(Probe::alive, 0);
}

TEST_F(RefTest, RefPtrOwnsOneReference) {
    Probe* p = Probe::create();
    {
        RefPtr<Probe> a(p);
        RefPtr<Probe> b = a;
        RefPtr<Probe> c(std::move(b));
        EXPECT_FALSE(b);
        EXPECT_EQ(p->getReferenceCount(), 3u);  // pool + a + c
        c.reset();
        RefPtr<Probe>& same = a;  // through a reference: the compiler would warn of a = a
        a = same;                 // self-assignment keeps the object
        EXPECT_EQ(p->getReferenceCount(), 2u);
        AutoreleasePool::getInstance()->clear();
        EXPECT_EQ(Probe::alive, 1);
    }
    EXPECT_EQ(Probe::alive, 0);
}

TEST_F(RefTest, VectorRetainsMembersAndReleasesOnEveryRemoval) {
    Vector<Probe*> v;
    Probe* a = Probe::create();
    Probe* b = Probe::create();
    v.pushBack(a);
    v.pushBack(b);
    v.pushBack(a);
    AutoreleasePool::getInstance()->clear();
    EXPECT_EQ(Probe::alive, 2);

    v.eraseObject(a);  // first occurrence only
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v.at(0), b);
    EXPECT_EQ(v.getIndex(a), 1);
    Vector<Probe*> copy(v);
    v.clear();
    EXPECT_EQ(Probe::alive, 2);  // the copy holds them
    copy.erase(0);
    EXPECT_EQ(Probe::alive, 1);
    copy.clear();
    EXPECT_EQ(Probe::alive, 0);
}

// Lists refilled every frame must not go back to the heap for their storage.
TEST_F(RefTest, VectorKeepsItsStorageAcrossClear) {
    Vector<Probe*> v(64);
    std::vector<Probe*> probes;
    for (int i = 0; i < 64; ++i) probes.push_back(Probe::create());
    for (Probe* p : probes) v.pushBack(p);
    v.clear();
    EXPECT_TRUE(v.empty());
    EXPECT_GE(v.capacity(), 64u);
    {
        test::AllocationCounter counter;
        for (Probe* p : probes) v.pushBack(p);
        v.clear();
        for (Probe* p : probes) v.pushBack(p);
        EXPECT_EQ(counter.count(), 0u);
    }
    EXPECT_EQ(v.size(), 64u);
    v.clear();
    AutoreleasePool::getInstance()->clear();
    EXPECT_EQ(Probe::alive, 0);
}

// A member that ends in clear() may fill the vector again; what it adds stays.
class RefillingProbe : public Probe {
public:
    explicit RefillingProbe(Vector<Probe*>* list) : _list(list) {}
    ~RefillingProbe() override { _list->pushBack(Probe::create()); }

private:
    Vector<Probe*>* _list;
};

TEST_F(RefTest, VectorClearKeepsWhatAReleaseAddsMeanwhile) {
    Vector<Probe*> v(8);
    v.pushBack(new RefillingProbe(&v));  // the vector holds the only reference
    v.at(0)->release();
    v.clear();
    ASSERT_EQ(v.size(), 1u);
    AutoreleasePool::getInstance()->clear();
    EXPECT_EQ(Probe::alive, 1);
    v.clear();
    EXPECT_EQ(Probe::alive, 0);
}

}  // namespace
}  // namespace ke
