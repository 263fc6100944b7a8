#include "CICalendar/CICalendarProperty.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>
#include <typeinfo>
#include <utility>

#include "CICalendar/CICalendarDateTime.h"
#include "CICalendar/CICalendarDateTimeValue.h"
#include "CICalendar/CICalendarMultiValue.h"
#include "CICalendar/CICalendarPlainTextValue.h"
#include "CICalendar/CICalendarTextSink.h"
#include "CICalendarTextAppend.h"

namespace iCal {

namespace {

bool ReadPhysicalLine(std::istream& is, std::string& line) {
  if (!std::getline(is, line)) {
    line.clear();
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool IsFoldSpace(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

bool IsContinuationByte(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  return b >= 0x80 && b <= 0xBF;
}

// Chunks of folded lines: at most this many bytes each, the whole line being written on one
// line when it is shorter than kFoldThreshold.
const std::size_t kFoldThreshold = 75;
const std::size_t kChunk = 74;

}  // namespace

bool readContentLine(std::istream& is, std::string& line, std::string& lookAhead) {
  bool foldedOnOtherWhiteSpace = false;
  return readContentLine(is, line, lookAhead, foldedOnOtherWhiteSpace);
}

bool readContentLine(std::istream& is, std::string& line, std::string& lookAhead, bool& foldedOnOtherWhiteSpace) {
  foldedOnOtherWhiteSpace = false;
  if (!lookAhead.empty()) {
    line.swap(lookAhead);
    lookAhead.clear();
  } else if (!ReadPhysicalLine(is, line)) {
    return false;
  }
  for (;;) {
    if (!ReadPhysicalLine(is, lookAhead)) break;
    if (lookAhead.empty() || !IsFoldSpace(lookAhead[0])) break;
    if (lookAhead[0] != ' ' && lookAhead[0] != '\t') foldedOnOtherWhiteSpace = true;
    line.append(lookAhead, 1, std::string::npos);
  }
  return true;
}

// ---- the value-type tables -------------------------------------------------------------

const std::map<std::string, CICalendarValueType>& CICalendarProperty::ValueTypeByName() {
  static const std::map<std::string, CICalendarValueType> table = {
      {"BINARY", eValueBinary},     {"BOOLEAN", eValueBoolean},     {"CAL-ADDRESS", eValueCalAddress},
      {"DATE", eValueDate},         {"DATE-TIME", eValueDateTime},  {"DURATION", eValueDuration},
      {"FLOAT", eValueFloat},       {"INTEGER", eValueInteger},     {"PERIOD", eValuePeriod},
      {"RECUR", eValueRecur},       {"TEXT", eValueText},           {"TIME", eValueTime},
      {"URI", eValueURI},           {"UTC-OFFSET", eValueUTCOffset},
  };
  return table;
}

const std::map<CICalendarValueType, std::string>& CICalendarProperty::ValueTypeNames() {
  static const std::map<CICalendarValueType, std::string> table = {
      {eValueBinary, "BINARY"},     {eValueBoolean, "BOOLEAN"},     {eValueCalAddress, "CAL-ADDRESS"},
      {eValueDate, "DATE"},         {eValueDateTime, "DATE-TIME"},  {eValueDuration, "DURATION"},
      {eValueFloat, "FLOAT"},       {eValueGeo, "FLOAT"},           {eValueInteger, "INTEGER"},
      {eValuePeriod, "PERIOD"},     {eValueRecur, "RECUR"},         {eValueText, "TEXT"},
      {eValueTime, "TIME"},         {eValueURI, "URI"},             {eValueUTCOffset, "UTC-OFFSET"},
  };
  return table;
}

const std::set<std::string>& CICalendarProperty::MultiValued() {
  static const std::set<std::string> table = {"CATEGORIES", "RESOURCES", "FREEBUSY", "EXDATE", "RDATE"};
  return table;
}

const std::map<std::string, CICalendarValueType>& CICalendarProperty::DefaultValueTypes() {
  static const std::map<std::string, CICalendarValueType> table = [] {
    std::map<std::string, CICalendarValueType> t;
    for (const char* name :
         {"CATEGORIES", "CLASS", "COMMENT", "DESCRIPTION", "LOCATION", "RESOURCES", "STATUS", "SUMMARY",
          "TRANSP", "TZID", "TZNAME", "CONTACT", "RELATED-TO", "UID", "ACTION", "X-WR-CALNAME",
          "X-WR-CALDESC", "X-VEZIDIZE-PRIVATE-RURL", "X-VEZIDIZE-PRIVATE-ETAG", "X-VEZIDIZE-SPEAK-TEXT",
          "X-VEZIDIZE-ALARM-STATUS"})
      t[name] = eValueText;
    for (const char* name : {"COMPLETED", "DTEND", "DUE", "DTSTART", "RECURRENCE-ID", "EXDATE", "RDATE",
                             "CREATED", "DTSTAMP", "LAST-MODIFIED", "X-VEZIDIZE-LAST-TRIGGER"})
      t[name] = eValueDateTime;
    for (const char* name : {"PERCENT-COMPLETE", "PRIORITY", "REPEAT", "SEQUENCE"}) t[name] = eValueInteger;
    for (const char* name : {"ATTACH", "TZURL", "URL"}) t[name] = eValueURI;
    for (const char* name : {"DURATION", "TRIGGER"}) t[name] = eValueDuration;
    for (const char* name : {"EXRULE", "RRULE"}) t[name] = eValueRecur;
    for (const char* name : {"ATTENDEE", "ORGANIZER"}) t[name] = eValueCalAddress;
    for (const char* name : {"TZOFFSETFROM", "TZOFFSETTO"}) t[name] = eValueUTCOffset;
    t["FREEBUSY"] = eValuePeriod;
    t["GEO"] = eValueGeo;
    return t;
  }();
  return table;
}

void CICalendarProperty::InitValueTypeMaps() {
  // Each table is a function-local static: touching it builds it once.
  (void)ValueTypeByName();
  (void)ValueTypeNames();
  (void)MultiValued();
  (void)DefaultValueTypes();
}

namespace {

// What the tables say about one property name, found with one hash lookup instead of a search
// in each ordered table: every line read and written asks.
struct NameInfo {
  bool hasDefault = false;
  CICalendarValueType defaultType = eValueText;
  bool multiValued = false;
};

// The names of the tables in an open-addressing table of its own: the hash reads the length
// and three bytes, which tells the table's 54 names apart in a few steps, where hashing the
// whole name is most of the cost of a general hash table.
class NameTable {
 public:
  NameTable() {
    for (const auto& entry : CICalendarProperty::DefaultValueTypes()) {
      NameInfo& info = Insert(entry.first);
      info.hasDefault = true;
      info.defaultType = entry.second;
    }
    for (const std::string& multi : CICalendarProperty::MultiValued()) Insert(multi).multiValued = true;
  }

  const NameInfo& Find(const std::string& name) const {
    static const NameInfo none;
    for (std::size_t slot = Hash(name);; slot = (slot + 1) % kSlots) {
      const Slot& entry = mSlots[slot];
      if (entry.name == nullptr) return none;
      if (*entry.name == name) return entry.info;
    }
  }

 private:
  static constexpr std::size_t kSlots = 256;  // several times the names: short probe runs
  struct Slot {
    const std::string* name = nullptr;  // the key of the table it comes from
    NameInfo info;
  };

  static std::size_t Hash(const std::string& name) {
    const std::size_t n = name.size();
    if (n == 0) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(name[i])); };
    return (n * 131 + byte(0) * 31 + byte(n / 2) * 7 + byte(n - 1)) % kSlots;
  }

  NameInfo& Insert(const std::string& name) {
    for (std::size_t slot = Hash(name);; slot = (slot + 1) % kSlots) {
      Slot& entry = mSlots[slot];
      if (entry.name == nullptr) entry.name = &name;
      if (*entry.name == name) return entry.info;
    }
  }

  Slot mSlots[kSlots];
};

const NameInfo& LookUpName(const std::string& name) {
  static const NameTable table;
  return table.Find(name);
}

// Function-local, like the tables: a calendar may be read during static initialisation.
// InitValueTypeMaps once, and after that one test per call where the calls come for every line.
void TablesReady() {
  static const bool ready = (CICalendarProperty::InitValueTypeMaps(), true);
  (void)ready;
}

const std::string& ValueParameter() {
  static const std::string name = "VALUE";
  return name;
}
const std::string& TZIDParameter() {
  static const std::string name = "TZID";
  return name;
}

// A scratch text per thread for the value texts handed to the value classes' Parse.
std::string& ValueScratch() {
  thread_local std::string scratch;
  return scratch;
}

}  // namespace

// ---- construction ------------------------------------------------------------------------

CICalendarProperty::CICalendarProperty(const std::string& name, const CICalendarDateTime& dt)
    : mName(name), mValue(std::make_unique<CICalendarDateTimeValue>(dt)) {
  SetupValueParameter();
  if (!dt.mDateOnly && !dt.mTimezone.mUTC && !dt.mTimezone.mTZID.empty()) {
    RemoveAttributes("TZID");
    AddAttribute(CICalendarAttribute("TZID", dt.mTimezone.mTZID));
  }
}

CICalendarProperty::CICalendarProperty(const std::string& name, std::unique_ptr<CICalendarValue> value)
    : mName(name), mValue(std::move(value)) {
  SetupValueParameter();
}

CICalendarProperty::~CICalendarProperty() = default;

CICalendarProperty::CICalendarProperty(const CICalendarProperty& other)
    : mName(other.mName),
      mAttributes(other.mAttributes ? std::make_unique<AttributeMap>(*other.mAttributes) : nullptr),
      mValue(other.mValue ? other.mValue->Clone() : nullptr) {}

CICalendarProperty& CICalendarProperty::operator=(const CICalendarProperty& other) {
  if (this != &other) {
    // Every copy first, then moves that cannot fail: a copy that runs out of memory leaves this
    // property as it was, not with the other's name over its own parameters and value.
    std::unique_ptr<CICalendarValue> value = other.mValue ? other.mValue->Clone() : nullptr;
    std::string name = other.mName;
    std::unique_ptr<AttributeMap> attributes =
        other.mAttributes ? std::make_unique<AttributeMap>(*other.mAttributes) : nullptr;
    mName = std::move(name);
    mAttributes = std::move(attributes);
    mValue = std::move(value);
  }
  return *this;
}

// ---- parameters --------------------------------------------------------------------------

void CICalendarProperty::AddAttribute(const CICalendarAttribute& attribute) {
  Attributes().emplace(attribute.mName, attribute);
}

void CICalendarProperty::RemoveAttributes(const std::string& name) {
  if (mAttributes) mAttributes->erase(name);
}

const CICalendarProperty::AttributeMap& CICalendarProperty::EmptyAttributes() {
  static const AttributeMap empty;
  return empty;
}

CICalendarProperty::AttributeMap& CICalendarProperty::Attributes() {
  if (!mAttributes) mAttributes = std::make_unique<AttributeMap>();
  return *mAttributes;
}

bool CICalendarProperty::HasAttribute(const std::string& name) const {
  return mAttributes && mAttributes->find(name) != mAttributes->end();
}

const std::string& CICalendarProperty::GetAttributeValue(const std::string& name) const {
  static const std::string empty;
  // lower_bound, not find: of several parameters of one name the first one counts, and find
  // may return any of them.
  if (!mAttributes) return empty;
  const auto found = mAttributes->lower_bound(name);
  return found == mAttributes->end() || found->first != name ? empty : found->second.GetFirstValue();
}

// ---- reading -----------------------------------------------------------------------------

namespace {

bool IsIn(char c, const char* delimiters) { return c != '\0' && std::strchr(delimiters, c) != nullptr; }

// A double-quoted token at `pos` (on the opening quote), ending at a quote that one of
// `delimiters` follows. Inside, a backslash makes a double quote or a backslash after it
// literal and is dropped; any other backslash is an ordinary byte (other producers write
// Windows paths there), and `plain` tells that the token holds one. When no such end is
// found that way, a backslash before the first quote after the opening one may have ended
// the value (C:\dir\"): the token then runs up to that quote, backslashes as they are.
// Without either, the token ends where the first reading ends it, or there is none (no
// closing quote). The token may be empty.
bool ReadQuoted(const std::string& line, std::size_t& pos, const char* delimiters, std::string& token,
                bool& plain) {
  const std::size_t size = line.size();
  token.clear();
  plain = false;
  std::size_t p = pos + 1;
  bool closed = false;
  while (p < size) {
    const char c = line[p++];
    if (c == '"') {
      closed = true;
      break;
    }
    if (c == '\\' && p < size && (line[p] == '"' || line[p] == '\\')) {
      token += line[p++];
      continue;
    }
    if (c == '\\') plain = true;
    token += c;
  }
  if (closed && p < size && IsIn(line[p], delimiters)) {
    pos = p;
    return true;
  }
  const std::size_t quote = line.find('"', pos + 1);
  if (quote != std::string::npos && quote + 1 < size && IsIn(line[quote + 1], delimiters) &&
      line.find('\\', pos + 1) < quote) {
    token.assign(line, pos + 1, quote - pos - 1);
    plain = true;
    pos = quote + 1;
    return true;
  }
  if (!closed) return false;
  pos = p;
  return true;
}

// Whether the parameter value at `pos` is read in double quotes (blanks before it skipped).
bool StartsQuoted(const std::string& line, std::size_t pos) {
  while (pos < line.size() && line[pos] == ' ') ++pos;
  return pos < line.size() && line[pos] == '"';
}

}  // namespace

bool CICalendarProperty::NextToken(const std::string& line, std::size_t& pos, const char* delimiters,
                                   std::string& token) {
  token.clear();
  const std::size_t size = line.size();
  while (pos < size && line[pos] == ' ') ++pos;
  if (pos < size && line[pos] == '"') {
    bool plain = false;
    return ReadQuoted(line, pos, delimiters, token, plain) && !token.empty();
  }
  std::size_t end = pos;
  // The parser's delimiter sets have one to three bytes; compare them inline.
  const std::size_t count = std::strlen(delimiters);
  if (count <= 3) {
    const char d0 = count > 0 ? delimiters[0] : '\0';
    const char d1 = count > 1 ? delimiters[1] : d0;
    const char d2 = count > 2 ? delimiters[2] : d0;
    if (count == 0) {
      end = size;
    } else {
      while (end < size) {
        const char c = line[end];
        if (c == d0 || c == d1 || c == d2) break;
        ++end;
      }
    }
  } else {
    end = line.find_first_of(delimiters, pos);
    if (end == std::string::npos) end = size;
  }
  token.assign(line, pos, end - pos);
  pos = end;
  return !token.empty();
}

bool CICalendarProperty::ReadParameterValue(const std::string& line, std::size_t& pos, std::string& value,
                                            bool& plain) {
  static const char kDelimiters[] = ":;,";
  while (pos < line.size() && line[pos] == ' ') ++pos;
  if (pos < line.size() && line[pos] == '"') return ReadQuoted(line, pos, kDelimiters, value, plain);
  // An empty value (RFC 5545 allows one) is read as such; the line decides what follows.
  NextToken(line, pos, kDelimiters, value);
  return true;
}

bool CICalendarProperty::Parse(const std::string& line) {
  // A line read after an empty one may start with white space. A name kept with it would be
  // written at the start of a line, and fold into the line before it when read back.
  std::size_t pos = 0;
  while (pos < line.size() && IsFoldSpace(line[pos])) ++pos;
  if (!NextToken(line, pos, ";:", mName) || pos >= line.size()) return false;
  std::string token;
  for (;;) {
    if (pos >= line.size()) return mValue != nullptr;
    const char c = line[pos];
    if (c == ':') {
      CreateValueFrom(line, pos + 1);
      return mValue != nullptr;
    }
    if (c != ';') return false;
    ++pos;
    CICalendarAttribute attribute;
    if (!NextToken(line, pos, "=", attribute.mName) || pos >= line.size()) return false;
    ++pos;  // the "="
    bool plain = false;
    if (pos >= line.size()) return false;
    attribute.mQuoted = StartsQuoted(line, pos);
    if (!ReadParameterValue(line, pos, token, plain)) return false;
    attribute.mPlainBackslashes = plain;
    attribute.mValues.push_back(std::move(token));
    while (pos < line.size() && line[pos] == ',') {
      ++pos;
      attribute.mQuoted = attribute.mQuoted || StartsQuoted(line, pos);
      if (!ReadParameterValue(line, pos, token, plain)) return false;
      attribute.mPlainBackslashes = attribute.mPlainBackslashes || plain;
      attribute.mValues.push_back(std::move(token));
    }
    Attributes().emplace(attribute.mName, std::move(attribute));
  }
}

CICalendarValueType CICalendarProperty::ValueTypeForText() const {
  TablesReady();
  const NameInfo& info = LookUpName(mName);
  CICalendarValueType type = info.hasDefault ? info.defaultType : eValueText;
  if (mAttributes && HasAttribute(ValueParameter())) {
    const auto& words = ValueTypeByName();
    const auto word = words.find(GetAttributeValue(ValueParameter()));
    if (word != words.end()) type = word->second;
  }
  return type;
}

void CICalendarProperty::MakeEmptyValue(CICalendarValueType type) {
  if (LookUpName(mName).multiValued) {
    mValue = std::make_unique<CICalendarMultiValue>(type);
  } else {
    mValue = CICalendarValue::Create(type);
    // Create makes a CICalendarDateTimeValue for this type.
    if (type == eValueDateTime && mAttributes)
      static_cast<CICalendarDateTimeValue&>(*mValue).GetValue().mTimezone.mTZID = GetAttributeValue(TZIDParameter());
  }
}

void CICalendarProperty::CreateValue(const std::string& text) {
  mValue.reset();
  MakeEmptyValue(ValueTypeForText());
  mValue->Parse(text);
}

void CICalendarProperty::CreateValueFrom(const std::string& line, std::size_t start) {
  mValue.reset();
  MakeEmptyValue(ValueTypeForText());
  // The value text is the rest of the line: a TEXT value unescapes it from there, every other
  // value reads it from a scratch text that keeps its capacity from line to line.
  const CICalendarValue& made = *mValue;
  if (&typeid(made) == &typeid(CICalendarTextValue)) {
    auto* text = static_cast<CICalendarTextValue*>(mValue.get());
    std::string unescaped;
    unescaped.reserve(line.size() - start);
    textappend::AppendUnescaped(unescaped, line.data() + start, line.size() - start);
    text->SetValue(std::move(unescaped));
    return;
  }
  std::string& scratch = ValueScratch();
  scratch.assign(line, start, std::string::npos);
  mValue->Parse(scratch);
  textappend::ReleaseLargeScratch(scratch);
}

// ---- writing -----------------------------------------------------------------------------

const std::string* CICalendarProperty::WantedValueWord() const {
  TablesReady();
  if (!mValue) return nullptr;
  const NameInfo& info = LookUpName(mName);
  const CICalendarValueType type = mValue->GetValueType();
  // A name without a default type reads as TEXT. Any other type read from its VALUE word keeps
  // that word, or the value would come back as TEXT and change (CONFERENCE;VALUE=URI, X- names).
  const CICalendarValueType implied = info.hasDefault ? info.defaultType : eValueText;
  if (type == implied) return nullptr;
  const auto& names = ValueTypeNames();
  const auto found = names.find(type);
  return found != names.end() ? &found->second : nullptr;
}

bool CICalendarProperty::ValueParameterAgrees() const {
  const std::string* word = WantedValueWord();
  // Most properties already agree: no VALUE parameter and none wanted, or the one wanted alone.
  // Removing and adding again would give the same parameters, so they are left as they are.
  const AttributeMap& attributes = GetAttributes();
  const auto range = attributes.equal_range(ValueParameter());
  if (range.first == range.second && word == nullptr) return true;
  if (word != nullptr && range.first != range.second && std::next(range.first) == range.second &&
      range.first->second.mValues.size() == 1 && range.first->second.mValues.front() == *word &&
      range.first->second.mName == ValueParameter())
    return true;
  // A date-time written back as it was read keeps the parameters it was read with, VALUE
  // included: the text says what it is no more than it did.
  const auto* dateTime = textappend::ValueAs<CICalendarDateTimeValue>(mValue.get());
  return dateTime != nullptr && dateTime->WritesUnreadText();
}

void CICalendarProperty::SetupValueParameter() {
  if (ValueParameterAgrees()) return;
  const std::string* word = WantedValueWord();
  AttributeMap& attributes = Attributes();
  const auto range = attributes.equal_range(ValueParameter());
  attributes.erase(range.first, range.second);
  if (word != nullptr) AddAttribute(CICalendarAttribute(ValueParameter(), *word));
}

void CICalendarProperty::BuildLine(std::string& line) const {
  // A value read with backslashes that escaped nothing may end in one; written as it is, other
  // readers read it as read, but this reader takes that backslash and the closing quote for
  // an escaped quote when a later quote in the line can close the value. It is then doubled.
  bool bareFinalBackslash = false;
  if (mAttributes) {
    for (const auto& parameter : *mAttributes) {
      if (!parameter.second.mPlainBackslashes) continue;
      for (const std::string& value : parameter.second.mValues)
        if (!value.empty() && value.back() == '\\') bareFinalBackslash = true;
    }
  }
  const auto build = [this, &line](bool escapeFinalBackslash) {
    line.clear();
    line += mName;
    for (const auto& parameter : GetAttributes()) {
      line += ';';
      textappend::AppendAttribute(line, parameter.second, escapeFinalBackslash);
    }
    line += ':';
    if (mValue) textappend::AppendValue(line, *mValue);
  };
  build(!bareFinalBackslash);
  if (bareFinalBackslash) {
    CICalendarProperty reread;
    const bool same = reread.Parse(line) && reread.GetAttributes().size() == GetAttributes().size() &&
                      std::equal(GetAttributes().begin(), GetAttributes().end(), reread.GetAttributes().begin(),
                                 [](const AttributeMap::value_type& a, const AttributeMap::value_type& b) {
                                   return a.second.mName == b.second.mName && a.second.mValues == b.second.mValues;
                                 });
    if (!same) build(true);
  }
}

void CICalendarProperty::Generate(std::ostream& os) {
  SetupValueParameter();
  // The logical line and its folded form are built in texts kept per thread, so writing a
  // line allocates nothing once they have grown, and the stream gets one write per line.
  thread_local std::string line;
  thread_local std::string folded;
  struct Release {
    ~Release() {
      textappend::ReleaseLargeScratch(line);
      textappend::ReleaseLargeScratch(folded);
    }
  } release;
  BuildLine(line);
  if (line.size() < kFoldThreshold) {
    line += "\r\n";
    os.write(line.data(), static_cast<std::streamsize>(line.size()));
    return;
  }
  folded.clear();
  appendFoldedContentLine(folded, line);
  os.write(folded.data(), static_cast<std::streamsize>(folded.size()));
}

void appendFoldedContentLine(std::string& out, const std::string& line) {
  if (line.size() < kFoldThreshold) {
    out += line;
    out += "\r\n";
    return;
  }
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t length = line.size() - pos;
    if (length > kChunk) {
      length = kChunk;
      // Never start the next chunk inside a multi-byte sequence.
      while (length > 0 && IsContinuationByte(line[pos + length])) --length;
      // A window of nothing but continuation bytes (not UTF-8): cut after the full window.
      if (length == 0) length = kChunk;
    }
    if (pos != 0) out += "\r\n ";
    out.append(line, pos, length);
    pos += length;
  }
  out += "\r\n";
}

std::string CICalendarProperty::GetText() {
  CICalendarTextStream os;
  Generate(os);
  return os.TakeText();
}

}  // namespace iCal
