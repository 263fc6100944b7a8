#include "CICalendarUnknownBlock.h"

#include <cstddef>
#include <iterator>
#include <string>

#include "CICalendar/CICalendarProperty.h"

namespace iCal {
namespace unknown {

namespace {

const char kBegin[] = "BEGIN:";
const char kEnd[] = "END:";

bool EqualsUpper(const std::string& text, std::size_t from, std::size_t to, const char* word) {
  std::size_t i = from;
  for (; *word != '\0'; ++i, ++word)
    if (i >= to || (text[i] & ~0x20) != *word) return false;
  return i == to;
}

bool IsNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool IsKnownName(const std::string& name) {
  for (const char* known : {"VCALENDAR", "VEVENT", "VTODO", "VJOURNAL", "VFREEBUSY", "VTIMEZONE", "VALARM",
                            "STANDARD", "DAYLIGHT"})
    if (name == known) return true;
  return false;
}

// The component name of a matched begin (or end) line: upper-case letters, digits and "-".
template <std::size_t N>
bool MatchedName(const std::string& matched, const char (&prefix)[N], std::string& name) {
  const std::size_t length = N - 1;
  if (matched.size() <= length || matched[0] != prefix[0] || matched.compare(0, length, prefix) != 0) return false;
  for (std::size_t i = length; i < matched.size(); ++i) {
    const char c = matched[i];
    if (!IsNameByte(c) || (c >= 'a' && c <= 'z')) return false;
  }
  name.assign(matched, length, std::string::npos);
  return true;
}

}  // namespace

bool IsBeginOrEndName(const std::string& name) {
  return EqualsUpper(name, 0, name.size(), "BEGIN") || EqualsUpper(name, 0, name.size(), "END");
}

const std::string& MatchedLine(const std::string& line, std::string& scratch) {
  // Every line comes here: most leave at the first two bytes.
  if (line.size() < 5) return line;
  const char first = static_cast<char>(line[0] & ~0x20);
  const char second = static_cast<char>(line[1] & ~0x20);
  if (!(first == 'B' && second == 'E') && !(first == 'E' && second == 'N')) return line;
  const bool begin = first == 'B';
  const std::size_t colon = begin ? 5 : 3;
  if (line[colon] != ':' || !EqualsUpper(line, 0, colon, begin ? "BEGIN" : "END")) return line;
  std::size_t end = line.size();
  while (end > colon + 1 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  if (end == colon + 1) return line;
  // The begin and end lines of every writer that follows the RFC's examples need no change.
  bool upper = end == line.size() && line.compare(0, colon, begin ? "BEGIN" : "END") == 0;
  for (std::size_t i = colon + 1; i < end; ++i) {
    const char c = line[i];
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') continue;
    if (c < 'a' || c > 'z') return line;
    upper = false;
  }
  if (upper) return line;
  scratch.assign(begin ? kBegin : kEnd);
  for (std::size_t i = colon + 1; i < end; ++i) {
    const char c = line[i];
    scratch += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return scratch;
}

bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

bool StartsWithWhiteSpace(const std::string& line) {
  if (line.empty()) return false;
  const char first = line[0];
  return first == ' ' || first == '\t' || first == '\v' || first == '\f' || first == '\r';
}

bool UnknownBlock::Open(const std::string& matched, CICalendarComponentBase& holder) {
  std::string name;
  if (!MatchedName(matched, kBegin, name) || IsKnownName(name)) return false;
  Clear();
  mOpenByName[name].push_back(0);
  mOpen.push_back({std::move(name), 0});
  mLines.push_back(matched);
  appendFoldedContentLine(mText, matched);
  mHolder = &holder;
  return true;
}

void UnknownBlock::Clear() {
  mKnownBegun = false;
  mStrayEnd = kNone;
  mTextAtStrayEnd = 0;
  mOpen.clear();
  mOpenByName.clear();
  mLines.clear();
  mText.clear();
  mHolder = nullptr;
}

void UnknownBlock::CloseInnermost() {
  const std::string& name = mOpen.back().name;
  appendFoldedContentLine(mText, kEnd + name);
  const auto same = mOpenByName.find(name);
  same->second.pop_back();
  if (same->second.empty()) mOpenByName.erase(same);
  mOpen.pop_back();
  if (mOpen.empty()) {
    mHolder->AddUnknownComponentText(mText);
    Clear();
  }
}

bool UnknownBlock::Take(const std::string& line, const std::string& matched, const std::string& holderEnd) {
  std::string name;
  if (MatchedName(matched, kBegin, name)) {
    // Known kinds too: inside a component of an unknown kind they are its content.
    if (IsKnownName(name)) mKnownBegun = true;
    mOpenByName[name].push_back(mOpen.size());
    mOpen.push_back({std::move(name), mLines.size()});
    mLines.push_back(line);
    appendFoldedContentLine(mText, matched);
    return true;
  }
  if (MatchedName(matched, kEnd, name)) {
    const auto same = mOpenByName.find(name);
    if (same != mOpenByName.end()) {
      const std::size_t closed = same->second.back();
      if (mOpen.size() > closed + 1) mHeldOtherwise = true;
      while (mOpen.size() > closed) CloseInnermost();
      if (IsOpen()) mLines.push_back(line);
      return true;
    }
    if (matched == holderEnd) return false;
    if (mStrayEnd == kNone && mOpen.size() == 1 && !mKnownBegun) {
      mStrayEnd = mLines.size();
      mTextAtStrayEnd = mText.size();
    }
  }
  mLines.push_back(line);
  CICalendarProperty property;
  if (!property.Parse(line) || IsBeginOrEndName(property.GetName())) {
    if (!IsBlank(line)) mHeldOtherwise = true;
    return true;
  }
  // Written as it is, a line that starts with white space would continue the line before it:
  // it is written as the property it reads as.
  if (StartsWithWhiteSpace(line))
    mText += property.GetText();
  else
    appendFoldedContentLine(mText, line);
  return true;
}

void UnknownBlock::TakeUnread(std::deque<std::string>& pending) {
  // Other readers end a component at any end line. When one came that closed nothing here,
  // with no component open inside the block and none of a known kind begun in it, the block
  // ends there as they read it, and only what follows is read again.
  mHeldOtherwise = true;
  std::size_t from = 0;
  if (mStrayEnd != kNone) {
    mText.resize(mTextAtStrayEnd);
    appendFoldedContentLine(mText, kEnd + mOpen.front().name);
    mHolder->AddUnknownComponentText(mText);
    from = mStrayEnd + 1;
  }
  // The begin lines of the components still open are left out; every one of them is
  // outside those that were closed, so what was closed nests as before when read again.
  std::vector<bool> left(mLines.size(), false);
  for (const OpenComponent& open : mOpen) left[open.beginLine] = true;
  std::deque<std::string> unread;
  for (std::size_t i = from; i < mLines.size(); ++i)
    if (!left[i]) unread.push_back(std::move(mLines[i]));
  pending.insert(pending.begin(), std::make_move_iterator(unread.begin()), std::make_move_iterator(unread.end()));
  Clear();
}

}  // namespace unknown
}  // namespace iCal
