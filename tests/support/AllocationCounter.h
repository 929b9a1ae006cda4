#pragma once
// Counts heap allocations made through operator new on the calling thread
// while a counter lives, for tests and benchmarks of code that must not
// allocate once running (per-frame updates, label text changes, a sound's
// start). The counting operator new replaces the global one for the whole
// test (and bench) binary; it only counts while a counter is active on that
// thread, so the work of decoder, mixer and driver threads never lands in a
// game-thread figure. Counters nest.
#include <cstddef>

namespace ke::test {

class AllocationCounter {
public:
    AllocationCounter();   // starts counting
    ~AllocationCounter();  // stops
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
    // Allocations so far.
    size_t count() const;

private:
    size_t _startCount;
    bool _wasCounting;
};

}  // namespace ke::test
