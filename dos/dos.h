// DOS services (int 21h) and the file table behind the DOS handles.
#pragma once
#include <cstdint>
#include <cstdio>

void dos_int21();

// DOS file handles: 0-4 are the standard devices and never hold a stream.
constexpr int dos_max_files = 32;
struct dos_handle_table {
    FILE* streams[dos_max_files];  // null: the handle is free
    uint8_t dir[dos_max_files];    // which way each stream last moved (a switch needs a seek)
};
extern dos_handle_table dos_handles;
void dos_close_all();  // every open stream closed, every handle free
// The first free paragraph of conventional memory (the DOS allocator's only
// state): memory from there up to the top is free.
extern uint16_t dos_free_seg;
