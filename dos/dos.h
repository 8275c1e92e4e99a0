// DOS services (int 21h) and the file table behind the DOS handles.
#pragma once
#include <cstdint>
#include <cstdio>

void dos_int21();

// DOS file handles: 0-4 are the standard devices and never hold a stream.
constexpr int dos_max_files = 32;
extern FILE* files[dos_max_files];
extern uint8_t dos_file_dir[dos_max_files];  // which way each stream last moved (a switch needs a seek)
void dos_close_all();                        // every open stream closed, every handle free
