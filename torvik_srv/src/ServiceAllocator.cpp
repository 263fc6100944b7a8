// The settings of the service program's allocator, mimalloc. Compiled into the program, and
// into the benchmarks that allocate as it does, but not into the core: the tests and the
// sanitizer builds keep the C library's allocator.
#include <mimalloc.h>

namespace {

const bool gConfigured = [] {
  // mimalloc hands memory that stays free for 25 ms back to the system. The backup job frees
  // a calendar's worth of memory with every user and takes it again for the next user a
  // fraction of a second later, so with that delay each large calendar would fault its pages
  // in afresh: kept for a second, they are reused, and the service gives them back once the
  // job is done.
  mi_option_set(mi_option_decommit_delay, 1000);
  // Reading a large calendar files its components in a tree and writes them out in key
  // order, which walks tens of megabytes in no order the processor can foresee; on 4 KiB
  // pages most of those steps also miss the address cache. Memory asked of the system in
  // transparent huge pages (where the system offers them, on request) spares that, for a few
  // megabytes more of resident memory.
  mi_option_set_enabled(mi_option_large_os_pages, true);
  return true;
}();

}  // namespace
