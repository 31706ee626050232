// main on Linux: the program's arguments as a wide command line, then wWinMain.
#include <string>

#include "../kernel32/Kernel32.h"
#include "../kernel32/Module.h"
#include "../machinery/Internal.h"
#include "../user32/User32.h"
#include "Msvcrt.h"

int main(int argc, char** argv) {
    std::string arguments;
    for (int i = 1; i < argc; ++i) arguments += (i > 1 ? " " : "") + std::string(argv[i]);
    std::u16string command_line = NarrixLayer::FromUTF8(arguments).value_or(u"");
    return wWinMain(NarrixLayer::ProgramInstance(), nullptr, command_line.data(), SW_SHOWDEFAULT);
}
