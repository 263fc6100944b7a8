# libFuzzer target over recurrence rules: the RECUR text form, its round trip, and the
# expansion of whatever rule the text gives (with small limits so that each input is quick).
add_executable(fuzz_recurrence ${CMAKE_CURRENT_SOURCE_DIR}/recurrence_fuzz.cpp)
target_compile_options(fuzz_recurrence PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_recurrence PRIVATE -fsanitize=fuzzer)
target_link_libraries(fuzz_recurrence PRIVATE CICalendar)
