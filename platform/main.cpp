// zyntar94 start-up: platform, clock, the program's process image, run loop.
#include "pc/start.h"
#include "platform/platform.h"

#ifdef _WIN32
// The Windows program starts in WinMain (platform/winmain.cpp), which calls
// this under another name: the C run-time's start-up calls main itself when
// there is one, and reaches WinMain only when there is none.
#define main zyntar_main
#endif

int main(int argc, char** argv) {
    platform_init(argc, argv);
    platform_end_run(start_game());
}
