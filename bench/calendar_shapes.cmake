# Hostile calendar shapes (many instances of a master with many dates, many masters of one
# UID, deeply nested components, events without UID) read and written at two sizes, with the
# heap each reading holds, beside libical reading the same text (benchmark only).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBICAL_SHAPES REQUIRED IMPORTED_TARGET libical)
add_executable(bench_calendar_shapes ${CMAKE_CURRENT_SOURCE_DIR}/calendar_shapes_bench.cpp)
target_link_libraries(bench_calendar_shapes PRIVATE CICalendar PkgConfig::LIBICAL_SHAPES benchmark::benchmark)
if(TORVIK_TESTS)
  add_test(NAME bench_calendar_shapes COMMAND bench_calendar_shapes --benchmark_min_time=0.01)
  set_tests_properties(bench_calendar_shapes PROPERTIES LABELS bench)
endif()
