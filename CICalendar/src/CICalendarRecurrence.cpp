// The rule's parts and its RECUR text form. The expansion is in
// CICalendarRecurrenceExpand.cpp.
#include "CICalendar/CICalendarRecurrence.h"

#include <cstddef>
#include <ostream>
#include <type_traits>

#include "CICalendar/CICalendarProperty.h"
#include "CICalendar/CICalendarTextSink.h"
#include "CICalendarDecimal.h"

namespace iCal {

namespace {

const char* const kFreqWords[] = {"SECONDLY", "MINUTELY", "HOURLY", "DAILY",
                                  "WEEKLY",   "MONTHLY",  "YEARLY"};
const char* const kWeekdayWords[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// The parts after FREQ, in the order they are tried.
enum PartKind {
  kUntil,
  kCount,
  kInterval,
  kBySecond,
  kByMinute,
  kByHour,
  kByDay,
  kByMonthDay,
  kByYearDay,
  kByWeekNo,
  kByMonth,
  kBySetPos,
  kWkst,
  kPartKinds
};
const char* const kPartLiterals[kPartKinds] = {
    "UNTIL=",     "COUNT=",     "INTERVAL=", "BYSECOND=", "BYMINUTE=", "BYHOUR=", "BYDAY=",
    "BYMONTHDAY=", "BYYEARDAY=", "BYWEEKNO=", "BYMONTH=", "BYSETPOS=", "WKST="};

// Rule text is bytes; only ASCII letters fold.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsNoCase(const std::string& text, std::size_t from, std::size_t length,
                  const char* literal) {
  std::size_t i = 0;
  for (; i < length && literal[i] != '\0'; ++i) {
    if (AsciiUpper(text[from + i]) != literal[i]) return false;
  }
  return i == length && literal[i] == '\0';
}

bool StartsWithNoCase(const std::string& text, const char* literal) {
  std::size_t i = 0;
  for (; literal[i] != '\0'; ++i) {
    if (i >= text.size() || AsciiUpper(text[i]) != literal[i]) return false;
  }
  return true;
}

// The weekday whose two letters the text holds at [from, from + length), ignoring case; -1
// for none.
int WeekdayWord(const std::string& text, std::size_t from, std::size_t length) {
  for (int d = 0; d < 7; ++d) {
    if (EqualsNoCase(text, from, length, kWeekdayWords[d])) return d;
  }
  return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

using decimal::Number;
Number ReadNumber(const std::string& text, std::size_t& pos) {
  return decimal::Read(text, pos, text.size());
}

// COUNT and INTERVAL: the leading number; below 1 becomes 1. `whole` is false when the
// value holds more than the number or the number does not fit (then saturated).
int32_t ReadPositive(const std::string& value, bool& whole) {
  std::size_t pos = 0;
  const Number n = ReadNumber(value, pos);
  whole = n.digits && n.fits && pos == value.size();
  return n.value < 1 ? 1 : n.value;
}

// A comma list of numbers. Appends to `list`; `whole` is false when the value was not read
// to its end or held an item that is not a number. An item is read only while text remains,
// so an empty value adds nothing and a trailing comma adds no 0.
void ReadNumberList(const std::string& value, std::vector<int32_t>& list, bool& whole) {
  std::size_t pos = 0;
  whole = true;
  while (true) {
    if (pos >= value.size()) {
      whole = false;
      return;
    }
    const Number n = ReadNumber(value, pos);
    if (!n.fits) {
      whole = false;
      return;
    }
    if (!n.digits) whole = false;
    list.push_back(n.value);
    if (pos >= value.size()) return;
    if (value[pos++] != ',') {
      whole = false;
      return;
    }
  }
}

void ReadByDayList(const std::string& value, std::vector<CICalendarRecurrence::WeekdayNum>& list,
                   bool& whole) {
  std::size_t pos = 0;
  whole = true;
  while (true) {
    int32_t ordinal = 0;
    if (pos < value.size() &&
        (IsDigit(value[pos]) || value[pos] == '+' || value[pos] == '-')) {
      const Number n = ReadNumber(value, pos);
      if (!n.fits) {
        whole = false;
        return;
      }
      if (!n.digits) whole = false;
      ordinal = n.value;
    }
    const int weekday = pos + 2 <= value.size() ? WeekdayWord(value, pos, 2) : -1;
    if (weekday < 0) {
      whole = false;
      return;
    }
    pos += 2;
    list.emplace_back(ordinal, static_cast<CICalendarWeekday>(weekday));
    if (pos >= value.size()) return;
    if (value[pos++] != ',') {
      whole = false;
      return;
    }
  }
}

void WriteList(std::ostream& os, const char* literal, const std::vector<int32_t>& list) {
  if (list.empty()) return;
  os << ';' << literal;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) os << ',';
    os << list[i];
  }
}

}  // namespace

static_assert(std::is_nothrow_move_assignable<CICalendarRecurrence>::value,
              "a rule's copy assignment moves its copy in and must not fail half-way");

CICalendarRecurrence& CICalendarRecurrence::operator=(const CICalendarRecurrence& other) {
  if (this != &other) {
    CICalendarRecurrence copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void CICalendarRecurrence::Clear() {
  mFreq = eYearly;
  mUseUntil = false;
  mUseCount = false;
  mCount = 0;
  mInterval = 1;
  mBySeconds.clear();
  mByMinutes.clear();
  mByHours.clear();
  mByDay.clear();
  mByMonthDay.clear();
  mByYearDay.clear();
  mByWeekNo.clear();
  mByMonth.clear();
  mBySetPos.clear();
  mWeekStart = eMonday;
  mParsedCompletely = true;
  mOriginalText.clear();
  ClearCache();
}

void CICalendarRecurrence::SetUntil(const CICalendarDateTime& until) {
  if (!mUseUntil) return;
  mUntil = until;
  ClearCache();
}

void CICalendarRecurrence::Parse(const std::string& text) {
  Clear();
  // Whether every byte of the text went into the parts read. When not, the text is kept and
  // written back as it came: writing the parts alone would turn a rule that the reader only
  // partly understood (a five-instance rule cut before its COUNT, a rule of a calendar scale
  // we do not know) into a different one.
  bool whole = true;
  bool seen[kPartKinds] = {};
  std::size_t pos = 0;
  std::string part;
  bool first = true;
  while (true) {
    const std::size_t partStart = pos;
    // Parts are cut the way a content line is: spaces before a part are skipped and a
    // double-quoted part runs to its closing quote.
    if (!CICalendarProperty::NextToken(text, pos, ";", part)) {
      // An empty part ends the reading; a separator at the very end loses nothing.
      if (first || text.find_first_not_of("; ", partStart) != std::string::npos) whole = false;
      break;
    }
    if (first) {
      first = false;
      // The key is matched exactly, upper case; the frequency word ignores case.
      if (part.compare(0, 5, "FREQ=") != 0) {
        whole = false;
        break;
      }
      int freq = -1;
      for (int f = 0; f < 7; ++f) {
        if (EqualsNoCase(part, 5, part.size() - 5, kFreqWords[f])) {
          freq = f;
          break;
        }
      }
      if (freq < 0) {
        whole = false;
        break;
      }
      mFreq = static_cast<CICalendarRecurrenceFreq>(freq);
    } else {
      int kind = 0;
      while (kind < kPartKinds && !StartsWithNoCase(part, kPartLiterals[kind])) ++kind;
      if (kind == kPartKinds) {
        whole = false;
        break;
      }
      if (seen[kind]) whole = false;
      seen[kind] = true;
      const std::string value = part.substr(part.find('=') + 1);
      bool valueWhole = true;
      bool stop = false;
      std::vector<int32_t>* list = nullptr;
      switch (kind) {
        case kUntil:
          if (mUseCount) {
            stop = true;
            break;
          }
          mUseUntil = true;
          mUntil.Parse(value);
          valueWhole = mUntil.GetText() == value;
          break;
        case kCount:
          if (mUseUntil) {
            stop = true;
            break;
          }
          mUseCount = true;
          mCount = ReadPositive(value, valueWhole);
          break;
        case kInterval:
          mInterval = ReadPositive(value, valueWhole);
          break;
        case kBySecond: list = &mBySeconds; break;
        case kByMinute: list = &mByMinutes; break;
        case kByHour: list = &mByHours; break;
        case kByMonthDay: list = &mByMonthDay; break;
        case kByYearDay: list = &mByYearDay; break;
        case kByWeekNo: list = &mByWeekNo; break;
        case kByMonth: list = &mByMonth; break;
        case kBySetPos: list = &mBySetPos; break;
        case kByDay:
          if (!mByDay.empty()) {
            stop = true;
            break;
          }
          ReadByDayList(value, mByDay, valueWhole);
          break;
        case kWkst: {
          const int weekday = WeekdayWord(value, 0, value.size());
          if (weekday < 0) {
            stop = true;
            break;
          }
          mWeekStart = static_cast<CICalendarWeekday>(weekday);
          break;
        }
        default: break;
      }
      if (list != nullptr) {
        if (!list->empty()) {
          stop = true;
        } else {
          ReadNumberList(value, *list, valueWhole);
        }
      }
      if (stop || !valueWhole) whole = false;
      if (stop) break;
    }
    if (pos >= text.size()) break;
    ++pos;  // the one delimiter after the part
  }
  mParsedCompletely = whole;
  if (!whole) mOriginalText = text;
}

void CICalendarRecurrence::Generate(std::ostream& os) const {
  if (!mParsedCompletely) {
    os << mOriginalText;
    return;
  }
  os << "FREQ=" << kFreqWords[mFreq];
  if (mUseCount) {
    os << ";COUNT=" << mCount;
  } else if (mUseUntil) {
    os << ";UNTIL=" << mUntil.GetText();
  }
  if (mInterval > 1) os << ";INTERVAL=" << mInterval;
  WriteList(os, "BYSECOND=", mBySeconds);
  WriteList(os, "BYMINUTE=", mByMinutes);
  WriteList(os, "BYHOUR=", mByHours);
  if (!mByDay.empty()) {
    os << ";BYDAY=";
    for (std::size_t i = 0; i < mByDay.size(); ++i) {
      if (i > 0) os << ',';
      if (mByDay[i].first != 0) os << mByDay[i].first;
      os << kWeekdayWords[mByDay[i].second];
    }
  }
  WriteList(os, "BYMONTHDAY=", mByMonthDay);
  WriteList(os, "BYYEARDAY=", mByYearDay);
  WriteList(os, "BYWEEKNO=", mByWeekNo);
  WriteList(os, "BYMONTH=", mByMonth);
  WriteList(os, "BYSETPOS=", mBySetPos);
  if (mWeekStart != eMonday) os << ";WKST=" << kWeekdayWords[mWeekStart];
}

std::string CICalendarRecurrence::GetText() const {
  CICalendarTextStream os;
  Generate(os);
  return os.TakeText();
}

}  // namespace iCal
