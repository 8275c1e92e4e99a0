// SDL start-up, the window and its picture, and the orderly shutdown.
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "core/machine.h"
#include "dos/host_files.h"
#include "platform/platform.h"
#include "sound/sound.h"

SDL_Window* win;
SDL_Renderer* ren;
SDL_Texture* tex;

static bool want_fullscreen(int argc, char** argv) {
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "-f") == 0 || std::strcmp(argv[i], "--fullscreen") == 0) return true;
    return false;
}

void platform_window_size(int have_bounds, int w_usable, int h_usable, int* w, int* h) {
    if (!have_bounds) {
        *w = 960;
        *h = 720;
        return;
    }
    int w9 = 9 * w_usable / 10, h9 = 9 * h_usable / 10, k = 1;
    while (w9 >= 320 * (k + 1) && h9 >= 240 * (k + 1)) k++;
    *w = 320 * k;
    *h = 240 * k;
}

void platform_init(int argc, char** argv) {
#ifdef _WIN32
    // The program's console bytes go out as they are: no CR added before LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    bool full = want_fullscreen(argc, argv);
    SDL_SetMainReady();
    SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) < 0) fatal("SDL_Init: %s", SDL_GetError());
    find_data_dir();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_Rect b{};
    int have_bounds = SDL_GetDisplayUsableBounds(0, &b) == 0;
    int w, h;
    platform_window_size(have_bounds, b.w, b.h, &w, &h);
    Uint32 flags = SDL_WINDOW_RESIZABLE | (full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    win = SDL_CreateWindow("Zyntar '94", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!win) fatal("SDL_CreateWindow: %s", SDL_GetError());
    ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED);
    if (!ren) ren = SDL_CreateRenderer(win, -1, 0);
    if (!ren) fatal("SDL_CreateRenderer: %s", SDL_GetError());  // no way to show a picture
    SDL_RenderSetLogicalSize(ren, 320, 240);
    tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
    if (!tex) fatal("SDL_CreateTexture: %s", SDL_GetError());
    SDL_ShowCursor(SDL_DISABLE);
    sound_init();
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        if (SDL_IsGameController(i)) {
            pad = SDL_GameControllerOpen(i);
            break;
        }
}

uint64_t platform_frames;

void platform_present() {
    vga_render(frame);
    if (!ren || !tex) return;
    SDL_UpdateTexture(tex, nullptr, frame, 320 * 4);
    SDL_RenderClear(ren);
    SDL_RenderCopy(ren, tex, nullptr, nullptr);
    SDL_RenderPresent(ren);
    platform_frames++;
}

void platform_quit(int status) {
    if (machine_exit_hook) machine_exit_hook(status);
    sound_quit();
    SDL_Quit();
    std::exit(status);
}
