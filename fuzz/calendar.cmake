# libFuzzer target over whole calendars: reading, the component databases, the time-zone
# store and offset lookups, and writing.
add_executable(fuzz_calendar ${CMAKE_CURRENT_SOURCE_DIR}/calendar_fuzz.cpp)
target_compile_options(fuzz_calendar PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_calendar PRIVATE -fsanitize=fuzzer)
target_link_libraries(fuzz_calendar PRIVATE CICalendar)
