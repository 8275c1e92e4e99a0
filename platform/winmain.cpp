// The Windows GUI entry point hands the C run-time's arguments to main.
#ifdef _WIN32
#include <windows.h>
#include <cstdlib>
int main(int argc, char** argv);
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return main(__argc, __argv); }
#endif
