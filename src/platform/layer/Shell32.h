// SHELL32 of the layer: the file paths of a file-drop clipboard entry.
#pragma once

#include "Types.h"

typedef HANDLE HDROP;

// The record at the start of a file-drop entry; the paths follow at files bytes from its start,
// each terminated, the list ended by an empty one. Wide paths when wide is set, else ANSI
// (taken as UTF-8 by the layer).
struct DROPFILES {
    DWORD pFiles;
    POINT pt;
    BOOL fNC;
    BOOL fWide;
};

// With index 0xFFFFFFFF: the number of paths. Otherwise the length of the index's path without
// its terminator; with a buffer, the path is copied (cut to fit) and the result is the number
// of units copied. 0 for an index past the end or an entry that is not a file drop.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size);
