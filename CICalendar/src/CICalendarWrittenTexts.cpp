#include "CICalendar/CICalendarWrittenTexts.h"

#include <utility>

namespace iCal {

char* CICalendarWrittenTexts::Allocate(std::size_t size) {
  // new[] of char aligns to the fundamental alignment; each room keeps the next one aligned.
  size = (size + kAlignment - 1) / kAlignment * kAlignment;
  if (size <= mFreeSize) {
    char* room = mFree;
    mFree += size;
    mFreeSize -= size;
    return room;
  }
  // Each block is owned before the list grows to take it: a list that cannot grow frees it.
  if (size > mBlockSize / 4) {
    // The newest full-size block keeps its free end for the texts after this one.
    std::unique_ptr<char[]> block(new char[size]);
    mBlocks.push_back(std::move(block));
    mReserved += size;
    return mBlocks.back().get();
  }
  std::unique_ptr<char[]> block(new char[mBlockSize]);
  mBlocks.push_back(std::move(block));
  mReserved += mBlockSize;
  mFree = mBlocks.back().get() + size;
  mFreeSize = mBlockSize - size;
  if (mBlockSize < kLastBlockSize) mBlockSize *= 2;
  return mBlocks.back().get();
}

}  // namespace iCal
