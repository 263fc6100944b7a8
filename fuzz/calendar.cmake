# libFuzzer target over whole calendars: reading, the component databases, the time-zone
# store and offset lookups, and writing.
torvik_add_fuzzer(fuzz_calendar SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/calendar_fuzz.cpp LIBS CICalendar
  SEEDS real rfc fragment malformed tz)
