#include "CICalendar/CICalendarProperty.h"

#include <istream>
#include <ostream>
#include <sstream>

#include "CICalendar/CICalendarDateTime.h"
#include "CICalendar/CICalendarDateTimeValue.h"
#include "CICalendar/CICalendarMultiValue.h"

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
  if (!lookAhead.empty()) {
    line.swap(lookAhead);
    lookAhead.clear();
  } else if (!ReadPhysicalLine(is, line)) {
    return false;
  }
  for (;;) {
    if (!ReadPhysicalLine(is, lookAhead)) break;
    if (lookAhead.empty() || !IsFoldSpace(lookAhead[0])) break;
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
    : mName(other.mName), mAttributes(other.mAttributes), mValue(other.mValue ? other.mValue->Clone() : nullptr) {}

CICalendarProperty& CICalendarProperty::operator=(const CICalendarProperty& other) {
  if (this != &other) {
    std::unique_ptr<CICalendarValue> value = other.mValue ? other.mValue->Clone() : nullptr;
    mName = other.mName;
    mAttributes = other.mAttributes;
    mValue = std::move(value);
  }
  return *this;
}

// ---- parameters --------------------------------------------------------------------------

void CICalendarProperty::AddAttribute(const CICalendarAttribute& attribute) {
  mAttributes.emplace(attribute.mName, attribute);
}

void CICalendarProperty::RemoveAttributes(const std::string& name) { mAttributes.erase(name); }

bool CICalendarProperty::HasAttribute(const std::string& name) const {
  return mAttributes.find(name) != mAttributes.end();
}

const std::string& CICalendarProperty::GetAttributeValue(const std::string& name) const {
  static const std::string empty;
  // lower_bound, not find: of several parameters of one name the first one counts, and find
  // may return any of them.
  const auto found = mAttributes.lower_bound(name);
  return found == mAttributes.end() || found->first != name ? empty : found->second.GetFirstValue();
}

// ---- reading -----------------------------------------------------------------------------

bool CICalendarProperty::NextToken(const std::string& line, std::size_t& pos, const char* delimiters,
                                   std::string& token) {
  token.clear();
  while (pos < line.size() && line[pos] == ' ') ++pos;
  if (pos < line.size() && line[pos] == '"') {
    ++pos;
    for (;;) {
      if (pos >= line.size()) return false;  // no closing quote
      const char c = line[pos++];
      if (c == '"') break;
      if (c == '\\') {
        if (pos >= line.size()) return false;
        token += line[pos++];
      } else {
        token += c;
      }
    }
    return !token.empty();
  }
  std::size_t end = line.find_first_of(delimiters, pos);
  if (end == std::string::npos) end = line.size();
  token.assign(line, pos, end - pos);
  pos = end;
  return !token.empty();
}

bool CICalendarProperty::Parse(const std::string& line) {
  std::size_t pos = 0;
  std::string token;
  if (!NextToken(line, pos, ";:", token) || pos >= line.size()) return false;
  mName = token;
  for (;;) {
    if (pos >= line.size()) return mValue != nullptr;
    const char c = line[pos];
    if (c == ':') {
      CreateValue(line.substr(pos + 1));
      return mValue != nullptr;
    }
    if (c != ';') return false;
    ++pos;
    CICalendarAttribute attribute;
    if (!NextToken(line, pos, "=", attribute.mName) || pos >= line.size()) return false;
    ++pos;  // the "="
    if (!NextToken(line, pos, ":;,", token)) return false;
    attribute.mValues.push_back(token);
    while (pos < line.size() && line[pos] == ',') {
      ++pos;
      if (!NextToken(line, pos, ":;,", token)) return false;
      attribute.mValues.push_back(token);
    }
    mAttributes.emplace(attribute.mName, std::move(attribute));
  }
}

void CICalendarProperty::CreateValue(const std::string& text) {
  mValue.reset();
  InitValueTypeMaps();
  const auto& defaults = DefaultValueTypes();
  const auto byDefault = defaults.find(mName);
  CICalendarValueType type = byDefault == defaults.end() ? eValueText : byDefault->second;

  if (HasAttribute("VALUE")) {
    const auto& words = ValueTypeByName();
    const auto word = words.find(GetAttributeValue("VALUE"));
    if (word != words.end()) type = word->second;
  }

  if (MultiValued().count(mName) != 0) {
    mValue = std::make_unique<CICalendarMultiValue>(type);
  } else {
    mValue = CICalendarValue::Create(type);
    if (type == eValueDateTime) {
      if (auto* dateTime = dynamic_cast<CICalendarDateTimeValue*>(mValue.get()))
        dateTime->GetValue().mTimezone.mTZID = GetAttributeValue("TZID");
    }
  }
  mValue->Parse(text);
}

// ---- writing -----------------------------------------------------------------------------

void CICalendarProperty::SetupValueParameter() {
  InitValueTypeMaps();
  RemoveAttributes("VALUE");
  if (!mValue) return;
  const auto& defaults = DefaultValueTypes();
  const auto byDefault = defaults.find(mName);
  const CICalendarValueType type = mValue->GetValueType();
  // A name without a default type reads as TEXT. Any other type read from its VALUE word keeps
  // that word, or the value would come back as TEXT and change (CONFERENCE;VALUE=URI, X- names).
  const CICalendarValueType implied = byDefault == defaults.end() ? eValueText : byDefault->second;
  if (type == implied) return;
  const auto& names = ValueTypeNames();
  const auto word = names.find(type);
  if (word == names.end()) return;
  AddAttribute(CICalendarAttribute("VALUE", word->second));
}

void CICalendarProperty::Generate(std::ostream& os) {
  SetupValueParameter();
  std::ostringstream logical;
  logical << mName;
  for (const auto& parameter : mAttributes) {
    logical << ';';
    parameter.second.Generate(logical);
  }
  logical << ':';
  if (mValue) mValue->Generate(logical);
  const std::string line = logical.str();

  if (line.size() < kFoldThreshold) {
    os << line << "\r\n";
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
    if (pos != 0) os << "\r\n ";
    os.write(line.data() + pos, static_cast<std::streamsize>(length));
    pos += length;
  }
  os << "\r\n";
}

std::string CICalendarProperty::GetText() {
  std::ostringstream os;
  Generate(os);
  return os.str();
}

}  // namespace iCal
