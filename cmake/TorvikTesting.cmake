# torvik_add_tests(<target> <glob of test sources> LIBS <libs...>)
# One test executable per subsystem; GoogleTest's discovery registers every case with CTest
# so that ctest -j runs them side by side.
function(torvik_add_tests target)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TORVIK_TESTS OR NOT T_SOURCES)
    return()
  endif()
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "TORVIK_CORPUS_DIR=${TORVIK_CORPUS_DIR}")
endfunction()
