#pragma once
// Names that differ between the platforms the system is built for.

// The suffix of an executable file name: the companion programs are "torvik_cd" and "torvik_hv" here.
#ifdef _WIN32
#define TORVIK_EXECUTABLE_SUFFIX ".exe"
#else
#define TORVIK_EXECUTABLE_SUFFIX ""
#endif
