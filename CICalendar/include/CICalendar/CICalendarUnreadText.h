// The text of a value that its type's reader could not take in whole: an absolute time where
// a duration belongs, "+01:00" for a UTC offset, a word for a number. Written from what the
// reader made of it, such a value would reach the next reader as something else ("P", "+0000",
// "0"); it is written back as it was read instead, as long as the value still holds what was
// read from that text. A value set since then is written as such.
//
// A plain value, part of the value that owns it; not synchronised. Nearly every value text
// reads completely, so a kept text is held apart and made only then; it never changes once
// made, and copies share it.
#ifndef CICALENDAR_CICALENDARUNREADTEXT_H
#define CICALENDAR_CICALENDARUNREADTEXT_H

#include <iosfwd>
#include <memory>
#include <string>

#include "CICalendar/CICalendarTextSink.h"

namespace iCal {

class CICalendarUnreadText {
 public:
  // After a parse: keeps `text` when the reader did not take all of it (`readWhole` false),
  // together with what the value writes now; forgets any text kept before.
  void Keep(bool readWhole, const std::string& text, std::string written);

  // Writes the value: `write` writes it from what it holds, which is what comes out unless a
  // text is kept and the value still writes what it wrote when the text was kept.
  template <typename Write>
  void Generate(std::ostream& os, Write write) const {
    if (!mKept) {
      write(os);
      return;
    }
    CICalendarTextStream now;
    write(now);
    WriteKeptOr(os, now.Text());
  }

  bool IsKept() const { return mKept != nullptr; }
  // Whether a kept text is written for a value that now writes `now`.
  bool StillWrites(const std::string& now) const { return mKept != nullptr && now == mKept->mWritten; }

 private:
  struct Kept {
    std::string mText;     // as read
    std::string mWritten;  // what the value wrote when the text was kept
  };
  void WriteKeptOr(std::ostream& os, const std::string& now) const;

  std::shared_ptr<const Kept> mKept;
};

}  // namespace iCal

#endif
