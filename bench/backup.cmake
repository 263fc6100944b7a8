# The backup job's conversion of stored calendars, beside libical on the same generated texts
# (benchmark), and the peak memory of one conversion in a process of its own (memory driver).
# bench/backup_table.py runs both and prints the table of throughput and peak memory.
if(TARGET torvik_srv_core)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBICAL_BACKUP REQUIRED IMPORTED_TARGET libical)
  add_executable(bench_backup ${CMAKE_CURRENT_SOURCE_DIR}/backup_bench.cpp)
  target_link_libraries(bench_backup PRIVATE torvik_srv_core PkgConfig::LIBICAL_BACKUP benchmark::benchmark)
  add_executable(bench_backup_memory ${CMAKE_CURRENT_SOURCE_DIR}/backup_memory.cpp)
  target_link_libraries(bench_backup_memory PRIVATE torvik_srv_core PkgConfig::LIBICAL_BACKUP)
  # The same two with the service program's allocator and its settings (torvik_srv/CMakeLists.txt,
  # ServiceAllocator.cpp): ours and libical then both allocate through it.
  if(NOT TORVIK_SANITIZE)
    find_package(mimalloc QUIET)
  endif()
  if(TARGET mimalloc)
    foreach(program bench_backup bench_backup_memory)
      add_executable(${program}_mimalloc $<TARGET_PROPERTY:${program},SOURCES>
                     ${PROJECT_SOURCE_DIR}/torvik_srv/src/ServiceAllocator.cpp)
      target_link_options(${program}_mimalloc PRIVATE LINKER:--no-as-needed)
      target_link_libraries(${program}_mimalloc PRIVATE mimalloc torvik_srv_core PkgConfig::LIBICAL_BACKUP)
    endforeach()
    target_link_libraries(bench_backup_mimalloc PRIVATE benchmark::benchmark)
  endif()
  if(TORVIK_TESTS)
    add_test(NAME bench_backup COMMAND bench_backup --benchmark_min_time=0.01)
    add_test(NAME bench_backup_memory COMMAND bench_backup_memory torvik 1MB)
    set_tests_properties(bench_backup bench_backup_memory PROPERTIES LABELS bench)
    if(TARGET bench_backup_memory_mimalloc)
      add_test(NAME bench_backup_memory_mimalloc COMMAND bench_backup_memory_mimalloc torvik 1MB)
      set_tests_properties(bench_backup_memory_mimalloc PROPERTIES LABELS bench)
    endif()
  endif()
endif()
