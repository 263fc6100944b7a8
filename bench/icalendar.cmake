# iCalendar text layer and date arithmetic, side by side with libical (benchmark only).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBICAL REQUIRED IMPORTED_TARGET libical)
add_executable(bench_icalendar ${CMAKE_CURRENT_SOURCE_DIR}/icalendar_bench.cpp)
target_link_libraries(bench_icalendar PRIVATE CICalendar PkgConfig::LIBICAL benchmark::benchmark)
if(TORVIK_TESTS)
  add_test(NAME bench_icalendar COMMAND bench_icalendar --benchmark_min_time=0.01)
  set_tests_properties(bench_icalendar PROPERTIES LABELS bench)
endif()
