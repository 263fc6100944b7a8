# Recurrence expansion, side by side with libical's icalrecur_iterator (benchmark only).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBICAL_RECUR REQUIRED IMPORTED_TARGET libical)
add_executable(bench_recurrence ${CMAKE_CURRENT_SOURCE_DIR}/recurrence_bench.cpp)
target_link_libraries(bench_recurrence PRIVATE CICalendar PkgConfig::LIBICAL_RECUR benchmark::benchmark)
if(TORVIK_TESTS)
  add_test(NAME bench_recurrence COMMAND bench_recurrence --benchmark_min_time=0.01)
  set_tests_properties(bench_recurrence PROPERTIES LABELS bench)
endif()
