// Host file access: DOS file names mapped onto the data directory (the game's
// own files) and the per-user save directory (everything the game writes).
#include <dirent.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/file_origin.h"
#include "dos/host_files.h"

static char* no_folder() { return nullptr; }
static void release_folder(char* folder) { std::free(folder); }
host_folder_hooks host_folders = {no_folder, no_folder, release_folder};

char host_data_dir[1024];
char host_save_dir[1024];

static bool can_read(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The host's own separator, so that a directory quoted in a message is spelt
// one way: the host gives the program's and the per-user directory with it.
#ifdef _WIN32
#define DIR_SEP "\\"
#else
#define DIR_SEP "/"
#endif

// The folders searched for the game, for the message when it is missing: the
// per-user data folder first (where a player puts the game), then the others
// in search order, each once, the relative ones made absolute.
static char host_dirs_tried[4200];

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
    for (const char* p = host_dirs_tried; (p = std::strstr(p, full));) {
        size_t n = std::strlen(full);
        if ((p == host_dirs_tried || p[-1] == ' ') && (p[n] == 0 || p[n] == ',')) return;
        p += n;
    }
    size_t used = std::strlen(host_dirs_tried);
    std::snprintf(host_dirs_tried + used, sizeof host_dirs_tried - used, "%s%s", used ? ", " : "", full);
}

void host_file_find_data_dir() {
    char* host_base = host_folders.program();
    const char* base = host_base ? host_base : "." DIR_SEP;
    char* pref = host_folders.per_user();
    // Beside the program first, then the working directory, and last the
    // per-user folder, where an installed program finds the game.
    char cand[5][1024];
    std::snprintf(cand[0], sizeof cand[0], "%sdata" DIR_SEP, base);
    std::snprintf(cand[1], sizeof cand[1], "%s", base);
    std::snprintf(cand[2], sizeof cand[2], "data" DIR_SEP);
    std::snprintf(cand[3], sizeof cand[3], "." DIR_SEP);
    int count = 4;
    if (pref) std::snprintf(cand[count++], sizeof cand[4], "%sdata" DIR_SEP, pref);
    host_data_dir[0] = 0;
    host_dirs_tried[0] = 0;
    if (pref) note_tried(cand[4]);
    bool found = false;
    for (int i = 0; i < count && !found; i++) {
        char path[1100];
        host_file_resolve(cand[i], "ZYNTAR.EXE", path);
        found = can_read(path);
        if (found) std::snprintf(host_data_dir, sizeof host_data_dir, "%s", cand[i][0] ? cand[i] : cand[0]);
        note_tried(cand[i]);
    }
    if (!found) std::snprintf(host_data_dir, sizeof host_data_dir, "%s", cand[0]);
    if (host_base) host_folders.release(host_base);
    std::snprintf(host_save_dir, sizeof host_save_dir, "%s", pref ? pref : host_data_dir);
    if (pref) host_folders.release(pref);
}

const char* host_file_dirs_tried() { return host_dirs_tried; }

const char* host_file_data_dir() { return host_data_dir; }

// Letter case of ASCII only, as DOS names go.
static bool same_name(const char* a, const char* b) {
    for (;; a++, b++) {
        unsigned char x = uint8_t(*a), y = uint8_t(*b);
        if (x >= 'a' && x <= 'z') x = uint8_t(x - 32);
        if (y >= 'a' && y <= 'z') y = uint8_t(y - 32);
        if (x != y) return false;
        if (!x) return true;
    }
}

void host_file_resolve(const char* dir, const char* name, char out[1100]) {
    std::snprintf(out, 1100, "%s%s", dir, name);
    if (can_read(out)) return;
    DIR* d = opendir(dir[0] ? dir : ".");
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (same_name(e->d_name, name)) {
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
        std::snprintf(host_file_opened_path, sizeof host_file_opened_path, "%s", path);
        std::snprintf(host_file_opened_mode, sizeof host_file_opened_mode, "%s", mode);
    }
    return f;
}

FILE* host_file_open(const char* name, const char* mode) {
    const char* b = base_name(name);
    if (!names_a_file(b)) return nullptr;
    char path[1100];
    host_file_resolve(host_save_dir, b, path);
    if (mode[0] == 'w') return open_noted(path, mode);
    if (can_read(path)) return open_noted(path, mode);
    host_file_resolve(host_data_dir, b, path);
    FILE* f = open_noted(path, mode);
    if (!f && std::strchr(mode, '+')) f = open_noted(path, "rb");
    return f;
}

int host_file_delete(const char* name) {
    const char* b = base_name(name);
    if (!names_a_file(b)) return -1;
    char path[1100];
    host_file_resolve(host_save_dir, b, path);
    return std::remove(path);
}

// A DOS write of zero bytes sets the file's length to the current position
// (shorter or, past the end, longer). The seek settles the stream first: what
// it buffered for writing goes to the file, what it read ahead is dropped.
void host_file_truncate(FILE* f) {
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

static uint8_t* load_whole(FILE* f, uint32_t* size) {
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

uint8_t* host_file_load(const char* name, uint32_t* size) { return load_whole(host_file_open(name, "rb"), size); }

char host_game_exe[1100];
static int host_game_absent;          // a game was named, and the path does not hold it
static char host_game_missing[2400];  // the message: where the game was looked for

static bool is_sep(char c) { return c == '/' || c == '\\'; }

// A folder, also when named with a separator at the end (which the Windows
// run-time's stat refuses, except after a drive letter).
static bool is_folder(const char* path) {
    char p[1024];
    std::snprintf(p, sizeof p, "%s", path);
    size_t n = std::strlen(p);
    while (n > 1 && is_sep(p[n - 1]) && !(n == 3 && p[1] == ':')) p[--n] = 0;
    struct stat st;
    return stat(p, &st) == 0 && S_ISDIR(st.st_mode);
}

int host_file_use_game_path(const char* path) {
    host_game_exe[0] = 0;
    host_game_missing[0] = 0;
    host_game_absent = 0;
    if (!path) return 1;
    if (is_folder(path)) {
        size_t n = std::strlen(path);
        char dirs[2][1024];
        std::snprintf(dirs[0], sizeof dirs[0], "%s%s", path, n && is_sep(path[n - 1]) ? "" : DIR_SEP);
        std::snprintf(dirs[1], sizeof dirs[1], "%sdata" DIR_SEP, dirs[0]);
        for (const char* d : dirs) {
            char exe[1100];
            host_file_resolve(d, "ZYNTAR.EXE", exe);
            if (!is_folder(exe) && can_read(exe)) {
                std::snprintf(host_data_dir, sizeof host_data_dir, "%s", d);
                std::snprintf(host_game_exe, sizeof host_game_exe, "%s", exe);
                return 1;
            }
        }
        std::snprintf(host_data_dir, sizeof host_data_dir, "%s", dirs[0]);
        std::snprintf(host_game_missing, sizeof host_game_missing, "ZYNTAR.EXE not found in %s (looked in %s and %s)",
                      path, dirs[0], dirs[1]);
        host_game_absent = 1;
        return 0;
    }
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::snprintf(host_game_missing, sizeof host_game_missing, "ZYNTAR.EXE not found at %s (%s)", path,
                      std::strerror(errno));
        host_game_absent = 1;
        return 0;
    }
    std::fclose(f);
    // The executable itself: the game's other files are beside it.
    const char* b = base_name(path);
    std::snprintf(host_data_dir, sizeof host_data_dir, "%.*s", int(b - path), path);
    if (!host_data_dir[0]) std::snprintf(host_data_dir, sizeof host_data_dir, "." DIR_SEP);
    std::snprintf(host_game_exe, sizeof host_game_exe, "%s", path);
    return 1;
}

uint8_t* host_file_load_game(uint32_t* size) {
    if (host_game_absent) return nullptr;  // named on the command line, and not there
    if (!host_game_exe[0]) return host_file_load("ZYNTAR.EXE", size);
    uint8_t* image = load_whole(std::fopen(host_game_exe, "rb"), size);
    if (!image)
        std::snprintf(host_game_missing, sizeof host_game_missing, "ZYNTAR.EXE not found at %s (it cannot be read)",
                      host_game_exe);
    return image;
}

const char* host_file_game_missing() {
    if (!host_game_absent && !host_game_exe[0]) {
        // The first folder tried is the one to put the game in.
        const char* rest = std::strstr(host_dirs_tried, ", ");
        if (!rest)
            std::snprintf(host_game_missing, sizeof host_game_missing, "ZYNTAR.EXE not found: put the game in %s",
                          host_dirs_tried);
        else
            std::snprintf(host_game_missing, sizeof host_game_missing,
                          "ZYNTAR.EXE not found: put the game in %.*s (also looked in %s)", int(rest - host_dirs_tried),
                          host_dirs_tried, rest + 2);
    }
    return host_game_missing;
}
