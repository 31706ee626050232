// Resource ids of Narrix.exe, shared by the resource script and the controller.
#pragma once

#define IDI_NARRIX 1
