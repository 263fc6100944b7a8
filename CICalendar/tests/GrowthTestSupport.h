// Shared helpers of the tests that check how work and memory grow with the size of a hostile
// input: the bytes the process holds on its heap, and the processor time of a step. A test
// compares a size N with 4N; linear growth gives a ratio near 4, square growth near 16.
#ifndef CICALENDAR_TESTS_GROWTHTESTSUPPORT_H
#define CICALENDAR_TESTS_GROWTHTESTSUPPORT_H

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of live heap bytes (g++ ships no header that declares it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace iCalTest {

// Bytes in use on the heap now (the sanitizer's count when it replaces the allocator).
inline std::size_t HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// The heap bytes that `build` holds at the moment it calls the probe it is given: `build`
// makes what is to be measured, calls the probe while it still holds it, then releases it.
inline std::size_t HeapBytesHeldBy(const std::function<void(const std::function<void()>&)>& build) {
  const std::size_t before = HeapBytesInUse();
  std::size_t held = 0;
  build([&] {
    const std::size_t now = HeapBytesInUse();
    held = now > before ? now - before : 0;
  });
  return held;
}

// The least processor time of this thread, in seconds, that `step` takes over three runs: the
// best run is the one least disturbed by other work on a shared machine.
inline double BestThreadSeconds(const std::function<void()>& step) {
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    step();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    best = std::min(best, double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9);
  }
  return best;
}

}  // namespace iCalTest

#endif
