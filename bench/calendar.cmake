# Whole calendars (read and written) and time-zone offset lookups of the iCalendar library,
# side by side with libical doing the same work (benchmark only).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBICAL_CAL REQUIRED IMPORTED_TARGET libical)
add_executable(bench_calendar ${CMAKE_CURRENT_SOURCE_DIR}/calendar_bench.cpp)
target_link_libraries(bench_calendar PRIVATE CICalendar PkgConfig::LIBICAL_CAL benchmark::benchmark)
if(TORVIK_TESTS)
  add_test(NAME bench_calendar COMMAND bench_calendar --benchmark_min_time=0.01)
  set_tests_properties(bench_calendar PROPERTIES LABELS bench)
endif()
