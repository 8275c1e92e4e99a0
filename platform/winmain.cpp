// The Windows GUI entry point hands the C run-time's arguments to main
// (compiled as zyntar_main on Windows, see platform/main.cpp).
#ifdef _WIN32
#include <windows.h>
#include <cstdlib>
int zyntar_main(int argc, char** argv);
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return zyntar_main(__argc, __argv); }
#endif
