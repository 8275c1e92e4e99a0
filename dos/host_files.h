// Host file access: DOS file names mapped onto the data directory (the game's
// own files) and the per-user save directory (everything the game writes).
#pragma once
#include <cstdint>
#include <cstdio>

extern char data_dir[1024];
extern char save_dir[1024];
void find_data_dir();
const char* platform_data_dir();
// The folders find_data_dir searched, comma-separated and absolute: the
// per-user data folder first (where the game goes), then the others in the
// order they were searched.
const char* platform_data_dirs_tried();
void resolve(const char* dir, const char* name, char out[1100]);
FILE* platform_open(const char* name, const char* mode);
int platform_delete(const char* name);
void platform_truncate(FILE* f);
uint8_t* platform_load_file(const char* name, uint32_t* size);
