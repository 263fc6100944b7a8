# TORVIK_FUZZ: a clang build for libFuzzer (scripts/fuzz uses it, in build-fuzz/). Every library is
# compiled with the fuzzer's coverage hooks and AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer, so that the fuzz targets in fuzz/ see inside the code they drive and
# stop at the first fault; each target is then also a CTest test, a bounded run over the corpus.
option(TORVIK_FUZZ "Instrument the build for libFuzzer (clang) and run each fuzz target as a test" OFF)
if(TORVIK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TORVIK_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  enable_testing()
endif()
