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
#include "layer/Advapi32.h"
#include "layer/Clipboard.h"
#include "layer/Gdi32.h"
#include "layer/Kernel32.h"
#include "layer/Runtime.h"
#include "layer/Shell32.h"
#include "layer/Types.h"
#include "layer/User32.h"
#include "layer/Winmm.h"
#endif
