# Users synchronised per second by the service's workers, beside the bare cost of starting the same
# companion programs from as many threads.
if(TARGET torvik_srv_core)
  add_executable(bench_service ${CMAKE_CURRENT_SOURCE_DIR}/service_bench.cpp)
  target_link_libraries(bench_service PRIVATE torvik_srv_core benchmark::benchmark Threads::Threads)
  if(TORVIK_TESTS)
    add_test(NAME bench_service COMMAND bench_service --benchmark_min_time=0.01 --users=8)
    set_tests_properties(bench_service PROPERTIES LABELS bench)
  endif()
endif()
