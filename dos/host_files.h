// Host file access: DOS file names mapped onto the data directory (the game's
// own files) and the per-user save directory (everything the game writes).
#pragma once
#include <cstdint>
#include <cstdio>

extern char host_data_dir[1024];
extern char host_save_dir[1024];
// The host's folders, set at start-up by the host (the program's and the
// per-user folder of the desktop program): each returns a folder with a separator at the end
// that `release` frees, or nullptr when it has none. The defaults have none:
// the working directory holds the game and takes the files it writes.
struct host_folder_hooks {
    char* (*program)();   // the folder the program is in
    char* (*per_user)();  // the per-user folder (created when missing)
    void (*release)(char* folder);
};
extern host_folder_hooks host_folders;
void host_file_find_data_dir();
const char* host_file_data_dir();
// The folders host_file_find_data_dir searched, comma-separated and absolute: the
// per-user data folder first (where the game goes), then the others in the
// order they were searched.
const char* host_file_dirs_tried();
void host_file_resolve(const char* dir, const char* name, char out[1100]);
FILE* host_file_open(const char* name, const char* mode);
int host_file_delete(const char* name);
void host_file_truncate(FILE* f);
uint8_t* host_file_load(const char* name, uint32_t* size);

// The game named on the command line: a folder that holds ZYNTAR.EXE (any
// letter case), a folder whose data folder holds it, or the executable itself,
// whose folder is then the data folder. Called after host_file_find_data_dir; settles
// host_data_dir and host_game_exe. Returns 0 when the path holds no game. nullptr: none
// named, ZYNTAR.EXE is searched for (the start state).
int host_file_use_game_path(const char* path);
extern char host_game_exe[1100];  // the executable named on the command line, or "" when ZYNTAR.EXE is searched for
// The program to run: host_game_exe, or ZYNTAR.EXE as host_file_load finds it.
uint8_t* host_file_load_game(uint32_t* size);
// The one-line message for a game that was not found, naming where it was looked for.
const char* host_file_game_missing();
