# Users synchronised per second by the service's workers, beside the bare cost of starting the same
# companion programs from as many threads.
if(TARGET torvik_srv_core)
  add_executable(service_bench ${CMAKE_CURRENT_SOURCE_DIR}/service_bench.cpp)
  target_link_libraries(service_bench PRIVATE torvik_srv_core benchmark::benchmark Threads::Threads)
  if(TORVIK_TESTS)
    add_test(NAME service_bench_smoke COMMAND service_bench --benchmark_min_time=0.01 --users=8)
    set_tests_properties(service_bench_smoke PROPERTIES LABELS bench)
  endif()
endif()
