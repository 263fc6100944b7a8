// The VALARM component, living only inside a VEVENT or a VTODO. After parsing it offers a
// typed view of its properties: the action (with the data that action needs, held by one
// of the nested action classes), the trigger (an absolute date-time, or a duration from the
// parent's start or end), the repetition, and two private properties that keep the alarm's
// own state across saves. The alarm is written back from its properties; the typed view is
// never written on its own. The action classes load their data from the alarm's
// properties, write it back as properties and remove those properties again, for callers
// that edit alarms.
//
// Not synchronised: one alarm from one thread at a time.
#ifndef CICALENDAR_CICALENDARVALARM_H
#define CICALENDAR_CICALENDARVALARM_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CICalendar/CICalendarComponent.h"
#include "CICalendar/CICalendarDateTime.h"
#include "CICalendar/CICalendarDuration.h"

namespace iCal {

enum CICalendarVAlarmActionType : int32_t {
  eVAlarmActionAudio = 0,
  eVAlarmActionDisplay = 1,
  eVAlarmActionEmail = 2,
  eVAlarmActionProcedure = 3,
  eVAlarmActionUnknown = 4
};

enum CICalendarVAlarmStatus : int32_t {
  eVAlarmStatusPending = 0,
  eVAlarmStatusCompleted = 1,
  eVAlarmStatusDisabled = 2
};

class CICalendarVAlarm : public CICalendarComponent {
 public:
  // What an alarm does, and the properties that carry the data for it.
  class CICalendarVAlarmAction {
   public:
    virtual ~CICalendarVAlarmAction() = default;
    CICalendarVAlarmAction& operator=(const CICalendarVAlarmAction&) = delete;
    // A new action of the same class with copies of all fields.
    virtual std::unique_ptr<CICalendarVAlarmAction> Clone() const = 0;
    // Reads the action's fields from the alarm's properties.
    virtual void Load(const CICalendarVAlarm& alarm) = 0;
    // Removes the action's properties from the alarm, then adds one per field.
    virtual void AddProperties(CICalendarVAlarm& alarm) const = 0;
    // Removes every property of the names the action owns.
    virtual void RemoveProperties(CICalendarVAlarm& alarm) const = 0;

    CICalendarVAlarmActionType GetType() const { return mType; }

   protected:
    explicit CICalendarVAlarmAction(CICalendarVAlarmActionType type) : mType(type) {}
    CICalendarVAlarmAction(const CICalendarVAlarmAction&) = default;

   private:
    CICalendarVAlarmActionType mType;
  };

  // X-VEZIDIZE-SPEAK-TEXT.
  class CICalendarVAlarmAudio : public CICalendarVAlarmAction {
   public:
    CICalendarVAlarmAudio() : CICalendarVAlarmAction(eVAlarmActionAudio) {}
    explicit CICalendarVAlarmAudio(const std::string& speakText)
        : CICalendarVAlarmAction(eVAlarmActionAudio), mSpeakText(speakText) {}
    std::unique_ptr<CICalendarVAlarmAction> Clone() const override;
    void Load(const CICalendarVAlarm& alarm) override;
    void AddProperties(CICalendarVAlarm& alarm) const override;
    void RemoveProperties(CICalendarVAlarm& alarm) const override;
    const std::string& GetSpeakText() const { return mSpeakText; }
    void SetSpeakText(const std::string& text) { mSpeakText = text; }

   private:
    std::string mSpeakText;
  };

  // DESCRIPTION.
  class CICalendarVAlarmDisplay : public CICalendarVAlarmAction {
   public:
    CICalendarVAlarmDisplay() : CICalendarVAlarmAction(eVAlarmActionDisplay) {}
    explicit CICalendarVAlarmDisplay(const std::string& description)
        : CICalendarVAlarmAction(eVAlarmActionDisplay), mDescription(description) {}
    std::unique_ptr<CICalendarVAlarmAction> Clone() const override;
    void Load(const CICalendarVAlarm& alarm) override;
    void AddProperties(CICalendarVAlarm& alarm) const override;
    void RemoveProperties(CICalendarVAlarm& alarm) const override;
    const std::string& GetDescription() const { return mDescription; }
    void SetDescription(const std::string& text) { mDescription = text; }

   private:
    std::string mDescription;
  };

  // DESCRIPTION, SUMMARY and the CAL-ADDRESS values of the ATTENDEE properties.
  class CICalendarVAlarmEmail : public CICalendarVAlarmAction {
   public:
    CICalendarVAlarmEmail() : CICalendarVAlarmAction(eVAlarmActionEmail) {}
    std::unique_ptr<CICalendarVAlarmAction> Clone() const override;
    void Load(const CICalendarVAlarm& alarm) override;
    void AddProperties(CICalendarVAlarm& alarm) const override;
    void RemoveProperties(CICalendarVAlarm& alarm) const override;
    const std::string& GetDescription() const { return mDescription; }
    void SetDescription(const std::string& text) { mDescription = text; }
    const std::string& GetSummary() const { return mSummary; }
    void SetSummary(const std::string& text) { mSummary = text; }
    const std::vector<std::string>& GetAttendees() const { return mAttendees; }
    std::vector<std::string>& GetAttendees() { return mAttendees; }

   private:
    std::string mDescription;
    std::string mSummary;
    std::vector<std::string> mAttendees;
  };

  // The catch-all for PROCEDURE and unknown actions: no data, no properties.
  class CICalendarVAlarmUnknown : public CICalendarVAlarmAction {
   public:
    CICalendarVAlarmUnknown() : CICalendarVAlarmAction(eVAlarmActionUnknown) {}
    std::unique_ptr<CICalendarVAlarmAction> Clone() const override;
    void Load(const CICalendarVAlarm&) override {}
    void AddProperties(CICalendarVAlarm&) const override {}
    void RemoveProperties(CICalendarVAlarm&) const override {}
  };

  // The factory the calendar's parser registers for "BEGIN:VALARM".
  static std::unique_ptr<CICalendarComponent> Create(uint32_t calendarRef);

  explicit CICalendarVAlarm(uint32_t calendarRef);
  // Copies the component and every field; the action is cloned, never shared.
  CICalendarVAlarm(const CICalendarVAlarm& other);
  ~CICalendarVAlarm() override;

  // ACTION (a new action object, loaded), TRIGGER with RELATED, REPEAT, DURATION and the
  // private status and last-trigger properties. All properties stay in the alarm.
  void FinishParse() override;
  std::unique_ptr<CICalendarComponent> Clone() const override;
  CICalendarComponentKind GetKind() const override { return eComponentVAlarm; }
  const std::string& GetBeginLine() const override;
  const std::string& GetEndLine() const override;
  std::string GetMimeName() const override { return std::string(); }
  // Alarms keep no change history of their own: marking changes nothing.
  void MarkChanged() override {}

  CICalendarVAlarmActionType GetActionType() const { return mActionType; }
  // Never null.
  const CICalendarVAlarmAction& GetAction() const { return *mAction; }
  CICalendarVAlarmAction& GetAction() { return *mAction; }
  bool IsTriggerOnDateTime() const { return mTriggerOnDateTime; }
  const CICalendarDateTime& GetTriggerDateTime() const { return mTriggerDateTime; }
  const CICalendarDuration& GetTriggerDuration() const { return mTriggerDuration; }
  bool IsTriggerRelatedToStart() const { return mTriggerRelatedStart; }
  int32_t GetRepeatCount() const { return mRepeatCount; }
  const CICalendarDuration& GetRepeatInterval() const { return mRepeatInterval; }
  CICalendarVAlarmStatus GetAlarmStatus() const { return mAlarmStatus; }
  const CICalendarDateTime& GetLastTrigger() const { return mLastTrigger; }

 private:
  CICalendarVAlarmActionType mActionType = eVAlarmActionDisplay;
  std::unique_ptr<CICalendarVAlarmAction> mAction;
  bool mTriggerOnDateTime = false;
  CICalendarDateTime mTriggerDateTime;
  CICalendarDuration mTriggerDuration;
  bool mTriggerRelatedStart = true;
  int32_t mRepeatCount = 0;
  CICalendarDuration mRepeatInterval;
  CICalendarVAlarmStatus mAlarmStatus = eVAlarmStatusPending;
  CICalendarDateTime mLastTrigger;
};

}  // namespace iCal

#endif
