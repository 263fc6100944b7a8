// A stream buffer that appends everything written through it to a text, for writing a
// calendar or a component into a string without a string stream, which grows a buffer of
// its own and copies it once more at the end. Nothing is held back: the text is complete
// after every write.
//
// Does not own the text, which must outlive it. Not synchronised: one stream at a time.
#ifndef CICALENDAR_CICALENDARTEXTSINK_H
#define CICALENDAR_CICALENDARTEXTSINK_H

#include <cstddef>
#include <streambuf>
#include <string>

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

}  // namespace iCal

#endif
