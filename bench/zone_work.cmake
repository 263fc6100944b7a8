# Hostile time zones read by the backup and through the library's interface, beside libical
# reading the same text: the time of the second reading of one process and its peak memory,
# each run in a process of its own (see zone_work.cpp for the shapes).
if(TARGET torvik_srv_core)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBICAL_ZONES REQUIRED IMPORTED_TARGET libical)
  add_executable(bench_zone_work ${CMAKE_CURRENT_SOURCE_DIR}/zone_work.cpp)
  target_link_libraries(bench_zone_work PRIVATE torvik_srv_core PkgConfig::LIBICAL_ZONES)
  if(TORVIK_TESTS)
    add_test(NAME bench_zone_work COMMAND bench_zone_work torvik-library years 100000)
    set_tests_properties(bench_zone_work PROPERTIES LABELS bench)
  endif()
endif()
