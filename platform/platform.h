// The host side of zyntar94: SDL start-up and shutdown, presentation, events,
// and the host files behind the DOS file services.
#pragma once
#include <cstdint>
#include <cstdio>

void platform_init(int argc, char** argv);
[[noreturn]] void platform_quit(int status);

// Host files (data and save directories).
extern char data_dir[1024];
extern char save_dir[1024];
void find_data_dir();
const char* platform_data_dir();
void resolve(const char* dir, const char* name, char out[1100]);
FILE* platform_open(const char* name, const char* mode);
int platform_delete(const char* name);
void platform_truncate(FILE* f);
uint8_t* platform_load_file(const char* name, uint32_t* size);
