#include "CICalendar/CICalendarWrittenTexts.h"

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
  if (size > mBlockSize / 4) {
    // The newest full-size block keeps its free end for the texts after this one.
    mBlocks.emplace_back(new char[size]);
    mReserved += size;
    return mBlocks.back().get();
  }
  mBlocks.emplace_back(new char[mBlockSize]);
  mReserved += mBlockSize;
  mFree = mBlocks.back().get() + size;
  mFreeSize = mBlockSize - size;
  if (mBlockSize < kLastBlockSize) mBlockSize *= 2;
  return mBlocks.back().get();
}

}  // namespace iCal
