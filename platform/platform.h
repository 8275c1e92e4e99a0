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

// Presentation: renders the VGA picture into frame and shows it in the window.
void platform_present();

// Host events and the key queue of PC set-1 scan-code bytes (at most 63 waiting).
extern uint8_t kbq[64];
extern int32_t kbq_head, kbq_tail;
void platform_pump();
void kb_queue_push(uint8_t code);  // dropped when the queue is full
int kb_queue_size();
uint8_t kb_queue_pop();  // the caller checks kb_queue_size first
