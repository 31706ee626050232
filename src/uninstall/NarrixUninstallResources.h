// The resources of uninstall.exe.
#pragma once

#define IDI_NARRIX_UNINSTALL 1
#define IDR_NARRIX_REMOVAL 101
