// The settings of the service program's allocator, mimalloc. Compiled into the program, and
// into the benchmarks that allocate as it does, but not into the core: the tests and the
// sanitizer builds keep the C library's allocator.
#include <mimalloc.h>

namespace {

// mimalloc hands memory that stays free for 25 ms back to the system. The backup job frees a
// calendar's worth of memory with every user and takes it again for the next user a fraction
// of a second later, so with that delay each large calendar would fault its pages in afresh:
// kept for a second, they are reused, and the service gives them back once the job is done.
const bool gConfigured = [] {
  mi_option_set(mi_option_decommit_delay, 1000);
  return true;
}();

}  // namespace
