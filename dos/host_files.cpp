// Host file access: DOS file names mapped onto the data directory (the game's
// own files) and the per-user save directory (everything the game writes).
#include <SDL.h>
#include <dirent.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/file_origin.h"
#include "dos/host_files.h"
#include "platform/platform.h"

char data_dir[1024];
char save_dir[1024];

static bool can_read(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The host's own separator, so that a directory quoted in a message is spelt
// one way: SDL gives the program's and the per-user directory with it.
#ifdef _WIN32
#define DIR_SEP "\\"
#else
#define DIR_SEP "/"
#endif

// The folders searched for the game, for the message when it is missing: the
// per-user data folder first (where a player puts the game), then the others
// in search order, each once, the relative ones made absolute.
static char dirs_tried[4200];

static void note_tried(const char* dir) {
    char full[1100];
    if (dir[0] == '.' || std::strncmp(dir, "data" DIR_SEP, 5) == 0) {  // relative to the working directory
        char cwd[1024];
        if (!getcwd(cwd, sizeof cwd)) return;
        size_t n = std::strlen(cwd);
        bool sep = n > 0 && (cwd[n - 1] == '/' || cwd[n - 1] == '\\');
        std::snprintf(full, sizeof full, "%s%s%s", cwd, sep ? "" : DIR_SEP, dir[0] == '.' ? "" : dir);
    } else {
        std::snprintf(full, sizeof full, "%s", dir);
    }
    // Each folder once: a whole entry between ", " separators.
    for (const char* p = dirs_tried; (p = std::strstr(p, full));) {
        size_t n = std::strlen(full);
        if ((p == dirs_tried || p[-1] == ' ') && (p[n] == 0 || p[n] == ',')) return;
        p += n;
    }
    size_t used = std::strlen(dirs_tried);
    std::snprintf(dirs_tried + used, sizeof dirs_tried - used, "%s%s", used ? ", " : "", full);
}

void find_data_dir() {
    char* sdl_base = SDL_GetBasePath();
    const char* base = sdl_base ? sdl_base : "." DIR_SEP;
    char* pref = SDL_GetPrefPath("VEXA", "Zyntar94");
    // Beside the program first, then the working directory, and last the
    // per-user folder, where an installed program finds the game.
    char cand[5][1024];
    std::snprintf(cand[0], sizeof cand[0], "%sdata" DIR_SEP, base);
    std::snprintf(cand[1], sizeof cand[1], "%s", base);
    std::snprintf(cand[2], sizeof cand[2], "data" DIR_SEP);
    std::snprintf(cand[3], sizeof cand[3], "." DIR_SEP);
    int count = 4;
    if (pref) std::snprintf(cand[count++], sizeof cand[4], "%sdata" DIR_SEP, pref);
    data_dir[0] = 0;
    dirs_tried[0] = 0;
    if (pref) note_tried(cand[4]);
    bool found = false;
    for (int i = 0; i < count && !found; i++) {
        char path[1100];
        resolve(cand[i], "ZYNTAR.EXE", path);
        found = can_read(path);
        if (found) std::snprintf(data_dir, sizeof data_dir, "%s", cand[i][0] ? cand[i] : cand[0]);
        note_tried(cand[i]);
    }
    if (!found) std::snprintf(data_dir, sizeof data_dir, "%s", cand[0]);
    SDL_free(sdl_base);
    std::snprintf(save_dir, sizeof save_dir, "%s", pref ? pref : data_dir);
    SDL_free(pref);
}

const char* platform_data_dirs_tried() { return dirs_tried; }

const char* platform_data_dir() { return data_dir; }

void resolve(const char* dir, const char* name, char out[1100]) {
    std::snprintf(out, 1100, "%s%s", dir, name);
    if (can_read(out)) return;
    DIR* d = opendir(dir[0] ? dir : ".");
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (SDL_strcasecmp(e->d_name, name) == 0) {
            std::snprintf(out, 1100, "%s%s", dir, e->d_name);
            break;
        }
    }
    closedir(d);
}

static const char* base_name(const char* name) {
    const char* b = name;
    for (const char* p = name; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':') b = p + 1;
    return b;
}

// A base name that is empty, "." or ".." would name one of the directories
// themselves or their parent: it names no file, so nothing outside the two
// directories can be opened, created or removed through a DOS name.
static bool names_a_file(const char* b) { return b[0] != 0 && std::strcmp(b, ".") != 0 && std::strcmp(b, "..") != 0; }

// Opens path and notes where the stream came from (a saved state names it).
static FILE* open_noted(const char* path, const char* mode) {
    FILE* f = std::fopen(path, mode);
    if (f) {
        std::snprintf(platform_opened_path, sizeof platform_opened_path, "%s", path);
        std::snprintf(platform_opened_mode, sizeof platform_opened_mode, "%s", mode);
    }
    return f;
}

FILE* platform_open(const char* name, const char* mode) {
    const char* b = base_name(name);
    if (!names_a_file(b)) return nullptr;
    char path[1100];
    resolve(save_dir, b, path);
    if (mode[0] == 'w') return open_noted(path, mode);
    if (can_read(path)) return open_noted(path, mode);
    resolve(data_dir, b, path);
    FILE* f = open_noted(path, mode);
    if (!f && std::strchr(mode, '+')) f = open_noted(path, "rb");
    return f;
}

int platform_delete(const char* name) {
    const char* b = base_name(name);
    if (!names_a_file(b)) return -1;
    char path[1100];
    resolve(save_dir, b, path);
    return std::remove(path);
}

// A DOS write of zero bytes truncates; the game's files never need it, so the
// host file keeps its length.
void platform_truncate(FILE*) {}

uint8_t* platform_load_file(const char* name, uint32_t* size) {
    FILE* f = platform_open(name, "rb");
    if (!f) return nullptr;
    std::fseek(f, 0, SEEK_END);
    long len = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    uint8_t* buf = len >= 0 ? static_cast<uint8_t*>(std::malloc(len ? size_t(len) : 1)) : nullptr;
    if (!buf || std::fread(buf, 1, size_t(len), f) != size_t(len)) {
        std::free(buf);
        std::fclose(f);
        return nullptr;
    }
    std::fclose(f);
    *size = uint32_t(len);
    return buf;
}
