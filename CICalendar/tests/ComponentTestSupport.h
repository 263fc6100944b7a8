// Shared helpers of the component tests: a small reader that builds one top-level component
// (with its VALARM children) from text the way the calendar's parser does, and writers that
// turn components back into text.
#ifndef CICALENDAR_TESTS_COMPONENTTESTSUPPORT_H
#define CICALENDAR_TESTS_COMPONENTTESTSUPPORT_H

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CICalendar/CICalendarComponent.h"
#include "CICalendar/CICalendarProperty.h"
#include "CICalendar/CICalendarVAlarm.h"
#include "CICalendar/CICalendarVEvent.h"
#include "CICalendar/CICalendarVFreeBusy.h"
#include "CICalendar/CICalendarVJournal.h"
#include "CICalendar/CICalendarVToDo.h"

namespace comptest {

inline iCal::CICalendarComponentFactory TopLevelFactory(const std::string& line) {
  if (line == "BEGIN:VEVENT") return &iCal::CICalendarVEvent::Create;
  if (line == "BEGIN:VTODO") return &iCal::CICalendarVToDo::Create;
  if (line == "BEGIN:VJOURNAL") return &iCal::CICalendarVJournal::Create;
  if (line == "BEGIN:VFREEBUSY") return &iCal::CICalendarVFreeBusy::Create;
  return nullptr;
}

// Reads every top-level component of `text` (lines may end in LF or CRLF) the way the
// calendar's parser does inside a calendar: its lines become properties (unreadable ones
// dropped), a VALARM directly inside it is built, finished and offered to it, and the
// component is finished at its end line. Lines outside components and components whose end
// line never comes are dropped.
inline std::vector<std::unique_ptr<iCal::CICalendarComponent>> ReadAll(const std::string& text,
                                                                       uint32_t calendarRef = 0) {
  std::vector<std::unique_ptr<iCal::CICalendarComponent>> done;
  std::istringstream in(text);
  std::string line, lookAhead;
  std::unique_ptr<iCal::CICalendarComponent> top, child;
  while (iCal::readContentLine(in, line, lookAhead)) {
    if (!top) {
      if (auto factory = TopLevelFactory(line)) top = factory(calendarRef);
      continue;
    }
    iCal::CICalendarComponent& current = child ? *child : *top;
    if (line == current.GetEndLine()) {
      current.FinishParse();
      if (!child) {
        done.push_back(std::move(top));
      } else if (!top->AddEmbeddedComponent(child)) {
        child.reset();
      }
      continue;
    }
    if (!child && line == "BEGIN:VALARM") {
      child = iCal::CICalendarVAlarm::Create(calendarRef);
      continue;
    }
    iCal::CICalendarProperty property;
    if (property.Parse(line)) current.AddProperty(property);
  }
  return done;
}

// The first completed top-level component, or null.
inline std::unique_ptr<iCal::CICalendarComponent> ReadComponent(const std::string& text,
                                                               uint32_t calendarRef = 0) {
  auto all = ReadAll(text, calendarRef);
  if (all.empty()) return nullptr;
  return std::move(all.front());
}

template <typename T>
std::unique_ptr<T> Read(const std::string& text, uint32_t calendarRef = 0) {
  std::unique_ptr<iCal::CICalendarComponent> component = ReadComponent(text, calendarRef);
  auto* typed = dynamic_cast<T*>(component.get());
  if (typed == nullptr) return nullptr;
  component.release();
  return std::unique_ptr<T>(typed);
}

inline std::string Write(iCal::CICalendarComponent& component, bool forCache = false) {
  std::ostringstream out;
  component.Generate(out, forCache);
  return out.str();
}

// Joins lines with CRLF, as the writer ends them.
inline std::string Crlf(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text.append(line).append("\r\n");
  return text;
}

inline iCal::CICalendarProperty Prop(const std::string& line) {
  iCal::CICalendarProperty property;
  property.Parse(line);
  return property;
}

}  // namespace comptest

#endif
