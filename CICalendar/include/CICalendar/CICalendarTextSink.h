// A stream buffer that appends everything written through it to a text, for writing a
// calendar or a component into a string without a string stream, which grows a buffer of
// its own and copies it once more at the end. Nothing is held back: the text is complete
// after every write.
//
// Does not own the text, which must outlive it. Not synchronised: one stream at a time.
//
// CICalendarTextStream below is the library's stream for a text of its own.
#ifndef CICALENDAR_CICALENDARTEXTSINK_H
#define CICALENDAR_CICALENDARTEXTSINK_H

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>

namespace iCal {

class CICalendarTextSink : public std::streambuf {
 public:
  explicit CICalendarTextSink(std::string& text) : mText(text) {}

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) mText.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    mText.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  std::string& mText;
};

// An output stream that writes into a text it owns, for the text of a value, rule, period or
// zone that the library makes to return or to compare. A write that fails (memory, mostly)
// throws what it threw: a string stream would only turn bad and leave the text cut short, and
// the caller would take a part of the text for the whole.
//
// Owns its text. Not synchronised: one thread at a time.
class CICalendarTextStream : public std::ostream {
 public:
  CICalendarTextStream() : std::ostream(nullptr) {
    rdbuf(&mSink);  // also clears the bad state of a stream made without a buffer
    exceptions(std::ios::badbit | std::ios::failbit);
  }
  CICalendarTextStream(const CICalendarTextStream&) = delete;
  CICalendarTextStream& operator=(const CICalendarTextStream&) = delete;

  // Everything written so far.
  const std::string& Text() const { return mText; }
  // Hands the text over; the stream is left with an empty one.
  std::string TakeText() { return std::exchange(mText, std::string()); }

 private:
  std::string mText;
  CICalendarTextSink mSink{mText};
};

}  // namespace iCal

#endif
