/*
 * Reads an alarm's properties into fields once parsing ends, and turns its ACTION into an action
 * object that loads the properties of that kind and writes them back. FinishParse sets the action
 * type, the trigger (a date-time, or a duration related to start or end), the repeat count and
 * interval, and two private properties for the alarm's status and last trigger. Fields whose
 * property is absent keep their defaults: a display action, a trigger of one hour and a repeat
 * interval of five minutes. Copying an alarm clones its action, so no two alarms share one.
 */
#include "CICalendar/CICalendarVAlarm.h"

#include <utility>

#include "CICalendar/CICalendarPlainTextValue.h"
#include "CICalendar/CICalendarProperty.h"
#include "CICalendarTextAppend.h"

namespace iCal {

namespace {

// Private property names: the audio action's spoken text, and the alarm's status and last trigger.
const char kSpeakText[] = "X-VEZIDIZE-SPEAK-TEXT";
const char kAlarmStatus[] = "X-VEZIDIZE-ALARM-STATUS";
const char kLastTrigger[] = "X-VEZIDIZE-LAST-TRIGGER";

// Adds one property whose value, of the given type, is set through the plain-text value interface;
// the cast takes every type passed here (text and calendar address) to have that interface.
void AddTextValued(CICalendarVAlarm& alarm, const char* name, CICalendarValueType type,
                   const std::string& text) {
  std::unique_ptr<CICalendarValue> value = CICalendarValue::Create(type);
  static_cast<CICalendarPlainTextValue&>(*value).SetValue(text);
  CICalendarProperty property(name, std::move(value));
  property.SetupValueParameter();
  alarm.AddProperty(property);
}

// PROCEDURE, like any kind not listed, falls to the default and gets the unknown action.
std::unique_ptr<CICalendarVAlarm::CICalendarVAlarmAction> MakeAction(CICalendarVAlarmActionType type) {
  switch (type) {
    case eVAlarmActionAudio: return std::make_unique<CICalendarVAlarm::CICalendarVAlarmAudio>();
    case eVAlarmActionDisplay: return std::make_unique<CICalendarVAlarm::CICalendarVAlarmDisplay>();
    case eVAlarmActionEmail: return std::make_unique<CICalendarVAlarm::CICalendarVAlarmEmail>();
    default: return std::make_unique<CICalendarVAlarm::CICalendarVAlarmUnknown>();
  }
}

// A duration of the given hours and minutes; its other fields keep their defaults.
CICalendarDuration Minutes(uint32_t hours, uint32_t minutes) {
  CICalendarDuration duration;
  duration.mHours = hours;
  duration.mMinutes = minutes;
  return duration;
}

}  // namespace

// ---- actions --------------------------------------------------------------------------------

std::unique_ptr<CICalendarVAlarm::CICalendarVAlarmAction> CICalendarVAlarm::CICalendarVAlarmAudio::Clone() const {
  return std::make_unique<CICalendarVAlarmAudio>(*this);
}

void CICalendarVAlarm::CICalendarVAlarmAudio::Load(const CICalendarVAlarm& alarm) {
  alarm.GetPropertyValue(kSpeakText, mSpeakText);
}

void CICalendarVAlarm::CICalendarVAlarmAudio::AddProperties(CICalendarVAlarm& alarm) const {
  // Removing first makes each call replace the properties instead of adding a second copy.
  RemoveProperties(alarm);
  AddTextValued(alarm, kSpeakText, eValueText, mSpeakText);
}

void CICalendarVAlarm::CICalendarVAlarmAudio::RemoveProperties(CICalendarVAlarm& alarm) const {
  // Qualified, so that the component base's removal by name is the one called.
  alarm.CICalendarComponentBase::RemoveProperties(kSpeakText);
}

std::unique_ptr<CICalendarVAlarm::CICalendarVAlarmAction> CICalendarVAlarm::CICalendarVAlarmDisplay::Clone()
    const {
  return std::make_unique<CICalendarVAlarmDisplay>(*this);
}

void CICalendarVAlarm::CICalendarVAlarmDisplay::Load(const CICalendarVAlarm& alarm) {
  alarm.GetPropertyValue("DESCRIPTION", mDescription);
}

void CICalendarVAlarm::CICalendarVAlarmDisplay::AddProperties(CICalendarVAlarm& alarm) const {
  RemoveProperties(alarm);
  AddTextValued(alarm, "DESCRIPTION", eValueText, mDescription);
}

void CICalendarVAlarm::CICalendarVAlarmDisplay::RemoveProperties(CICalendarVAlarm& alarm) const {
  alarm.CICalendarComponentBase::RemoveProperties("DESCRIPTION");
}

std::unique_ptr<CICalendarVAlarm::CICalendarVAlarmAction> CICalendarVAlarm::CICalendarVAlarmEmail::Clone() const {
  return std::make_unique<CICalendarVAlarmEmail>(*this);
}

void CICalendarVAlarm::CICalendarVAlarmEmail::Load(const CICalendarVAlarm& alarm) {
  alarm.GetPropertyValue("DESCRIPTION", mDescription);
  alarm.GetPropertyValue("SUMMARY", mSummary);
  // Cleared first, so that loading again does not append to the attendees already held.
  mAttendees.clear();
  const auto range = alarm.GetProperties().equal_range("ATTENDEE");
  for (auto it = range.first; it != range.second; ++it) {
    // An ATTENDEE whose value is not a calendar address is passed over.
    if (const auto* address = textappend::ValueAs<CICalendarCalAddressValue>(it->second.GetValue()))
      mAttendees.push_back(address->GetValue());
  }
}

void CICalendarVAlarm::CICalendarVAlarmEmail::AddProperties(CICalendarVAlarm& alarm) const {
  RemoveProperties(alarm);
  AddTextValued(alarm, "DESCRIPTION", eValueText, mDescription);
  AddTextValued(alarm, "SUMMARY", eValueText, mSummary);
  // Each attendee becomes a property of its own, in the order held.
  for (const auto& attendee : mAttendees) AddTextValued(alarm, "ATTENDEE", eValueCalAddress, attendee);
}

void CICalendarVAlarm::CICalendarVAlarmEmail::RemoveProperties(CICalendarVAlarm& alarm) const {
  alarm.CICalendarComponentBase::RemoveProperties("DESCRIPTION");
  alarm.CICalendarComponentBase::RemoveProperties("SUMMARY");
  alarm.CICalendarComponentBase::RemoveProperties("ATTENDEE");
}

std::unique_ptr<CICalendarVAlarm::CICalendarVAlarmAction> CICalendarVAlarm::CICalendarVAlarmUnknown::Clone()
    const {
  return std::make_unique<CICalendarVAlarmUnknown>(*this);
}

// ---- the alarm --------------------------------------------------------------------------------

std::unique_ptr<CICalendarComponent> CICalendarVAlarm::Create(uint32_t calendarRef) {
  return std::make_unique<CICalendarVAlarm>(calendarRef);
}

// A new alarm displays, with a trigger of one hour and a repeat interval of five minutes.
CICalendarVAlarm::CICalendarVAlarm(uint32_t calendarRef)
    : CICalendarComponent(calendarRef),
      mAction(std::make_unique<CICalendarVAlarmDisplay>()),
      mTriggerDuration(Minutes(1, 0)),
      mRepeatInterval(Minutes(0, 5)) {}

// The action is cloned, not shared: each alarm's action loads and writes that alarm alone.
CICalendarVAlarm::CICalendarVAlarm(const CICalendarVAlarm& other)
    : CICalendarComponent(other),
      mActionType(other.mActionType),
      mAction(other.mAction->Clone()),
      mTriggerOnDateTime(other.mTriggerOnDateTime),
      mTriggerDateTime(other.mTriggerDateTime),
      mTriggerDuration(other.mTriggerDuration),
      mTriggerRelatedStart(other.mTriggerRelatedStart),
      mRepeatCount(other.mRepeatCount),
      mRepeatInterval(other.mRepeatInterval),
      mAlarmStatus(other.mAlarmStatus),
      mLastTrigger(other.mLastTrigger) {}

CICalendarVAlarm::~CICalendarVAlarm() = default;

std::unique_ptr<CICalendarComponent> CICalendarVAlarm::Clone() const {
  return std::make_unique<CICalendarVAlarm>(*this);
}

const std::string& CICalendarVAlarm::GetBeginLine() const { return GetComponentBeginLine(eComponentVAlarm); }
const std::string& CICalendarVAlarm::GetEndLine() const { return GetComponentEndLine(eComponentVAlarm); }

void CICalendarVAlarm::FinishParse() {
  CICalendarComponent::FinishParse();

  std::string action;
  // The match is exact and case-sensitive; with no ACTION the action made earlier stays, unloaded.
  if (GetPropertyValue("ACTION", action)) {
    if (action == "AUDIO")
      mActionType = eVAlarmActionAudio;
    else if (action == "DISPLAY")
      mActionType = eVAlarmActionDisplay;
    else if (action == "EMAIL")
      mActionType = eVAlarmActionEmail;
    else if (action == "PROCEDURE")
      mActionType = eVAlarmActionProcedure;
    else
      mActionType = eVAlarmActionUnknown;
    mAction = MakeAction(mActionType);
    // Loaded only after the action is made for the kind just read, so it reads that kind's
    // properties.
    mAction->Load(*this);
  }

  if (const CICalendarProperty* trigger = FindFirst("TRIGGER")) {
    // A date-time is tried first, then a duration; a TRIGGER that is neither leaves all trigger
    // fields as they were.
    if (GetPropertyValue("TRIGGER", mTriggerDateTime)) {
      mTriggerOnDateTime = true;
    } else if (GetPropertyValue("TRIGGER", mTriggerDuration)) {
      mTriggerOnDateTime = false;
      // With no RELATED the duration counts from the start; a RELATED other than START or END
      // leaves the earlier choice.
      if (!trigger->HasAttribute("RELATED")) {
        mTriggerRelatedStart = true;
      } else {
        const std::string& related = trigger->GetAttributeValue("RELATED");
        if (related == "START")
          mTriggerRelatedStart = true;
        else if (related == "END")
          mTriggerRelatedStart = false;
      }
    }
  }

  // An absent REPEAT or DURATION leaves the count and interval as they were.
  GetPropertyValue("REPEAT", mRepeatCount, eValueInteger);
  GetPropertyValue("DURATION", mRepeatInterval);

  // Made once, as the component's own private names are.
  static const std::string& alarmStatus = *new std::string(kAlarmStatus);
  // Each string is allocated once and never freed, so the references stay valid for the life of
  // the process.
  static const std::string& lastTrigger = *new std::string(kLastTrigger);
  std::string status;
  // Any status other than COMPLETED or DISABLED counts as pending; an absent one leaves the status
  // as it was.
  if (GetPropertyValue(alarmStatus, status)) {
    if (status == "COMPLETED")
      mAlarmStatus = eVAlarmStatusCompleted;
    else if (status == "DISABLED")
      mAlarmStatus = eVAlarmStatusDisabled;
    else
      mAlarmStatus = eVAlarmStatusPending;
  }

  GetPropertyValue(lastTrigger, mLastTrigger);
}

}  // namespace iCal
