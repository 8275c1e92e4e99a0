// SDL start-up, the window and its picture, and the orderly shutdown.
#include <SDL.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#endif

#include "core/machine.h"
#include "vga/vga.h"
#include "dos/bios.h"
#include "dos/host_files.h"
#include "dos/timing.h"
#include "pc/options.h"
#include "platform/cmdline.h"
#include "platform/hooks.h"
#include "platform/notice.h"
#include "platform/platform.h"
#include "platform/quiet_stderr.h"
#include "sound/sound.h"

SDL_Window* win;
SDL_Renderer* ren;
SDL_Texture* tex;

static SDL_Texture* mid;  // --scale=sharp: the picture enlarged by whole multiples
static int mid_kx, mid_ky;
int platform_scale = scale_nearest;

void platform_scale_layout(int mode, int out_w, int out_h, scale_layout* l) {
    if (mode == scale_integer) {
        // Whole cells in the largest multiple of 320 x 240 that fits: columns m
        // pixels wide, rows 6m/5 rounded down, so every row is as tall as the
        // next (exactly 4:3 when m is a multiple of 5).
        int m = out_w / 320 < out_h / 240 ? out_w / 320 : out_h / 240;
        if (m < 1) m = 1;
        l->kx = m;
        l->ky = 6 * m / 5;
        l->w = 320 * l->kx;
        l->h = 200 * l->ky;
    } else {
        // The 4:3 area. --scale=sharp enlarges by the smallest whole multiple
        // that covers it and lets a smooth step shrink that to the area: a
        // step of at most one pixel, so only the one pixel on the edge between
        // two source pixels is blended (enlarging smoothly from a smaller
        // multiple would blend up to two).
        l->w = out_w;
        l->h = out_w * 3 / 4;
        if (l->h > out_h) {
            l->h = out_h;
            l->w = out_h * 4 / 3;
        }
        l->kx = l->w > 320 ? (l->w + 319) / 320 : 1;
        l->ky = l->h > 200 ? (l->h + 199) / 200 : 1;
    }
    l->x = (out_w - l->w) / 2;
    l->y = (out_h - l->h) / 2;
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

bool platform_headless_driver(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

void platform_init(int argc, char** argv) {
    // The run's choices are read from the environment here, once, before
    // anything of the machine runs (the automation and the notices read their
    // own variables when they first act).
    cmdline_environment(&pc_run_options);
    timing_use_virtual(pc_run_options.clock);
    platform_install_hooks();
#ifdef _WIN32
    // The program's console bytes go out as they are: no CR added before LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    cmdline_options o;
    cmdline_parse(argc, argv, &o);
    if (o.action == cmdline_help) {
        cmdline_usage(stdout);
        platform_end_process(0);
    }
    if (o.action == cmdline_version) {
        char line[200];
        cmdline_version_line(line, sizeof line);
        std::printf("%s\n", line);
        platform_end_process(0);
    }
    if (o.action == cmdline_refuse) {
        std::fprintf(stderr, "zyntar94: %s\n", o.message);
        platform_end_process(2);
    }
    platform_scale = o.scale;
    sound_volume.store(o.volume);
    SDL_SetMainReady();
    SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
    // The display and audio libraries' own words while SDL probes them go
    // nowhere: what matters is said below in one line.
    int err = stderr_quiet();
    int sdl = SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    stderr_restore(err);
    if (sdl < 0) platform_fatal("SDL_Init: %s", SDL_GetError());
    // Without a display SDL settles on a driver that shows nothing, and the
    // game would play unseen: only a run that asks for that gets it.
    if (!std::getenv("SDL_VIDEODRIVER") && platform_headless_driver(SDL_GetCurrentVideoDriver()))
        platform_fatal(
            "no display found: run zyntar94 on a desktop, or set SDL_VIDEODRIVER=offscreen to run without a window "
            "on purpose");
    host_file_find_data_dir();
    if (o.game) host_file_use_game_path(o.game);
    char keys[1100];
    std::snprintf(keys, sizeof keys, "%skeys.ini", host_save_dir);
    input_load_keys(keys);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_Rect b{};
    int have_bounds = SDL_GetDisplayUsableBounds(0, &b) == 0;
    int w, h;
    platform_window_size(have_bounds, b.w, b.h, &w, &h);
    // Hidden until its renderer is made: an OpenGL renderer makes SDL destroy
    // the window and create another, which would flash on the screen.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | (o.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    win = SDL_CreateWindow("Zyntar '94", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!win) platform_fatal("SDL_CreateWindow: %s", SDL_GetError());
    ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED);
    if (!ren) ren = SDL_CreateRenderer(win, -1, 0);
    if (!ren) platform_fatal("SDL_CreateRenderer: %s", SDL_GetError());  // no way to show a picture
    // The other scale modes place the picture themselves, in output pixels.
    if (platform_scale == scale_nearest) SDL_RenderSetLogicalSize(ren, 320, 240);
    tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
    if (!tex) platform_fatal("SDL_CreateTexture: %s", SDL_GetError());
    SDL_ShowWindow(win);
    SDL_ShowCursor(SDL_DISABLE);
    sound_init(pc_run_options.wav);
    bios_joystick_read = platform_joystick_read;
    notice_start_up();
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        if (SDL_IsGameController(i)) {
            pad = SDL_GameControllerOpen(i);
            break;
        }
}

uint64_t platform_frames;

// The target of --scale=sharp, made anew only when the window's size asks for
// other multiples (and tried once per size: none when the renderer cannot
// draw into textures).
static SDL_Texture* sharp_target(int kx, int ky) {
    if (kx == mid_kx && ky == mid_ky) return mid;
    if (mid) SDL_DestroyTexture(mid);
    mid = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 320 * kx, 200 * ky);
    if (mid) SDL_SetTextureScaleMode(mid, SDL_ScaleModeLinear);
    mid_kx = kx;
    mid_ky = ky;
    return mid;
}

// --scale=sharp and --scale=integer: the picture placed in output pixels.
static void present_scaled() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(ren, &w, &h);
    scale_layout l;
    platform_scale_layout(platform_scale, w, h, &l);
    SDL_Rect dst{l.x, l.y, l.w, l.h};
    SDL_Texture* src = tex;
    if (platform_scale == scale_sharp) {
        SDL_Texture* t = sharp_target(l.kx, l.ky);
        if (t && SDL_SetRenderTarget(ren, t) == 0) {
            SDL_RenderCopy(ren, tex, nullptr, nullptr);  // nearest pixel, whole multiples
            SDL_SetRenderTarget(ren, nullptr);
            src = t;
        }
    }
    SDL_RenderClear(ren);
    SDL_RenderCopy(ren, src, nullptr, &dst);
}

void platform_present() {
    vga_render(vga_frame);
    if (!ren || !tex) return;
    SDL_UpdateTexture(tex, nullptr, vga_frame, 320 * 4);
    if (platform_scale == scale_nearest) {
        SDL_RenderClear(ren);
        SDL_RenderCopy(ren, tex, nullptr, nullptr);
    } else {
        present_scaled();
    }
    notice_draw();  // over the picture, never in it
    SDL_RenderPresent(ren);
    platform_frames++;
}

void platform_fatal(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfatal(fmt, ap);
    va_end(ap);
    fatal_end_process();
}

void platform_end_run(int status) {
    if (machine_stop == machine_stop_fatal) fatal_end_process();
    platform_quit(status);
}

void platform_quit(int status) {
    platform_print_text_page(stdout);
    sound_quit();
    SDL_Quit();
    platform_end_process(status);
}

void platform_end_process(int status) {
#ifdef _WIN32
    // ExitProcess under Wine first tells the Wine server that the process is
    // gone and then runs the host libraries' exit handlers (the X and OpenGL
    // drivers'); a process still in them half a second later is killed, and
    // ends with status 137 instead of ours. Ending by TerminateProcess after
    // the run-time's own clean-up (atexit handlers, flushed streams) leaves
    // nothing of ours undone; platform_quit has shut SDL down before.
    _cexit();
    TerminateProcess(GetCurrentProcess(), UINT(status));
#endif
    std::exit(status);
}
