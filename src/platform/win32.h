// The one header through which Windows-facing code reaches the Windows API. On Windows it is
// the real system headers; elsewhere it is our own layer, which stands in for the part of the
// API the program uses.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: the multimedia and runtime headers build on its types.
#include <mmsystem.h>
#include <process.h>
#include <shellapi.h>
#else
#include "layer/advapi32/Advapi32.h"
#include "layer/gdi32/Gdi32.h"
#include "layer/kernel32/Kernel32.h"
#include "layer/machinery/Types.h"
#include "layer/msvcrt/Msvcrt.h"
#include "layer/shell32/Shell32.h"
#include "layer/user32/Clipboard.h"
#include "layer/user32/User32.h"
#include "layer/winmm/Winmm.h"
#endif
