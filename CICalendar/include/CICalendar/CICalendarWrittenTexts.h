// Where components kept as their written text (CICalendarComponent::KeepAsWrittenText) keep
// it: the texts of one calendar's components one after another in large blocks. A block of
// the heap per text would cost an allocation and a free per component and, on a calendar of
// tens of megabytes, scatter the texts through memory that the C library's allocator then
// keeps walking to merge freed blocks.
//
// Every component that writes into a store shares its ownership, so the texts live as long
// as the last of them. Texts never move once written. Not copyable. Not synchronised: one
// thread at a time, like the components that share it.
#ifndef CICALENDAR_CICALENDARWRITTENTEXTS_H
#define CICALENDAR_CICALENDARWRITTENTEXTS_H

#include <cstddef>
#include <memory>
#include <vector>

namespace iCal {

class CICalendarWrittenTexts {
 public:
  CICalendarWrittenTexts() = default;
  CICalendarWrittenTexts(const CICalendarWrittenTexts&) = delete;
  CICalendarWrittenTexts& operator=(const CICalendarWrittenTexts&) = delete;

  // Every room starts at a multiple of this.
  static constexpr std::size_t kAlignment = alignof(std::max_align_t);

  // Room for `size` bytes, not initialised and aligned to kAlignment, that stays where it is
  // for the store's life.
  char* Allocate(std::size_t size);

  // The bytes the store has taken from the heap.
  std::size_t GetReservedBytes() const { return mReserved; }

 private:
  // Blocks double from the first size to the last: a small calendar takes little. The last
  // stays below what general-purpose allocators hand straight to the system (and take back
  // at the free), so the blocks of one calendar are reused by the next instead of being
  // faulted in afresh. A text larger than a quarter of the current block size gets a block
  // of its own, so no more than a quarter of a block is lost.
  static constexpr std::size_t kFirstBlockSize = 16u << 10;
  static constexpr std::size_t kLastBlockSize = 64u << 10;

  std::vector<std::unique_ptr<char[]>> mBlocks;
  char* mFree = nullptr;       // the unused end of the newest full-size block
  std::size_t mFreeSize = 0;
  std::size_t mBlockSize = kFirstBlockSize;  // of the next full-size block
  std::size_t mReserved = 0;
};

}  // namespace iCal

#endif
