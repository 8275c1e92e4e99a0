// zyntar94 start-up: platform, clock, the program's process image, run loop.
#include "core/start.h"

int main(int argc, char** argv) {
    platform_init(argc, argv);
    start_game();
}
