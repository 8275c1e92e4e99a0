// The SDL host's hooks (see hooks.h).
#include "platform/hooks.h"

#include <SDL.h>

#include "pc/state_file.h"
#include "dos/host_files.h"
#include "dos/timing.h"
#include "platform/notice.h"
#include "platform/platform.h"

// Fits SDL's clock, folders and notices to the function pointers the machine calls, so that the
// machine's code needs no SDL of its own.
static uint64_t sdl_counter() { return SDL_GetPerformanceCounter(); }
static uint64_t sdl_frequency() { return SDL_GetPerformanceFrequency(); }
static uint32_t sdl_ticks() { return SDL_GetTicks(); }
static void sdl_delay(uint32_t ms) { SDL_Delay(ms); }

static char* program_folder() { return SDL_GetBasePath(); }
static char* per_user_folder() { return SDL_GetPrefPath("VEXA", "Zyntar94"); }
// SDL allocates both folder strings, so they have to go back through SDL_free.
static void release_folder(char* folder) { SDL_free(folder); }

static void state_outcome(FILE* stream, const char* msg) { notice_print(stream, "%s", msg); }
// input_state_loaded only sets a flag; the next pump then matches the held keys to the player's.
static void state_resumed() {
    automation_resume();
    input_state_loaded();
}

void platform_install_hooks() {
    timing_host = {sdl_counter, sdl_frequency, sdl_ticks, sdl_delay};
    timing_pump = platform_pump;
    timing_present = platform_present;
    host_folders = {program_folder, per_user_folder, release_folder};
    platform_audio_hooks();
    state_notice = state_outcome;
    state_host_resume = state_resumed;
    kb_key_sent = automation_record_key;
}
