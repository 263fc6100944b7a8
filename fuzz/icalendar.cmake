# libFuzzer target over the iCalendar text layer: unfolding, property parsing, values,
# writing, and date arithmetic on whatever fields the text gives.
add_executable(fuzz_icalendar_lines ${CMAKE_CURRENT_SOURCE_DIR}/icalendar_lines_fuzz.cpp)
target_compile_options(fuzz_icalendar_lines PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_icalendar_lines PRIVATE -fsanitize=fuzzer)
target_link_libraries(fuzz_icalendar_lines PRIVATE CICalendar)
