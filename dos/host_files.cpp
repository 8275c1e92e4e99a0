// Host file access: DOS file names mapped onto the data directory (the game's
// own files) and the per-user save directory (everything the game writes).
#include <SDL.h>
#include <dirent.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif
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

void find_data_dir() {
    char* sdl_base = SDL_GetBasePath();
    const char* base = sdl_base ? sdl_base : "." DIR_SEP;
    char cand[4][1024];
    std::snprintf(cand[0], sizeof cand[0], "%sdata" DIR_SEP, base);
    std::snprintf(cand[1], sizeof cand[1], "%s", base);
    std::snprintf(cand[2], sizeof cand[2], "data" DIR_SEP);
    std::snprintf(cand[3], sizeof cand[3], "." DIR_SEP);
    data_dir[0] = 0;
    bool found = false;
    for (auto& c : cand) {
        char path[1100];
        resolve(c, "ZYNTAR.EXE", path);
        if (can_read(path)) {
            std::snprintf(data_dir, sizeof data_dir, "%s", c[0] ? c : cand[0]);
            found = true;
            break;
        }
    }
    if (!found) std::snprintf(data_dir, sizeof data_dir, "%s", cand[0]);
    SDL_free(sdl_base);
    char* pref = SDL_GetPrefPath("VEXA", "Zyntar94");
    std::snprintf(save_dir, sizeof save_dir, "%s", pref ? pref : data_dir);
    SDL_free(pref);
}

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

// A DOS write of zero bytes sets the file's length to the current position
// (shorter or, past the end, longer). The seek settles the stream first: what
// it buffered for writing goes to the file, what it read ahead is dropped.
void platform_truncate(FILE* f) {
    std::fseek(f, 0, SEEK_CUR);
    long pos = std::ftell(f);
    if (pos < 0) return;
#ifdef _WIN32
    int rc = _chsize_s(_fileno(f), pos);
#else
    int rc = ftruncate(fileno(f), off_t(pos));
#endif
    (void)rc;  // a stream opened read-only leaves its file as it is
}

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
