// Stand-in for the path helper the launcher's Windows layer uses; see windows.h here.
#pragma once

#include <windows.h>

LPSTR PathFindFileNameA(LPCSTR path);
