# Rows per second through the log service, side by side with a bare SQLite insert on the same file system.
add_executable(bench_log_service ${CMAKE_CURRENT_SOURCE_DIR}/log_service_bench.cpp)
target_link_libraries(bench_log_service PRIVATE TorvikDB benchmark::benchmark)
if(TORVIK_TESTS)
  add_test(NAME bench_log_service COMMAND bench_log_service --benchmark_min_time=0.01)
  set_tests_properties(bench_log_service PROPERTIES LABELS bench)
endif()
