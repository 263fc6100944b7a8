# libFuzzer target over the iCalendar text layer: unfolding, property parsing, values,
# writing, and date arithmetic on whatever fields the text gives.
torvik_add_fuzzer(fuzz_icalendar_lines SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/icalendar_lines_fuzz.cpp
  LIBS CICalendar SEEDS real rfc fragment malformed)
