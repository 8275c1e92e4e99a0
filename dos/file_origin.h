// The host side of each open DOS handle: the path its stream was opened from
// and the fopen mode it was opened with, so that a saved state can name the
// file and a loaded one reopen it at the same place.
#pragma once
#include "dos/dos.h"
#include "pc/state_types.h"

struct dos_file_origin {
    char path[1100];
    char mode[4];
};
extern dos_file_origin dos_file_origins[dos_max_files];

// What host_file_open last opened successfully (path and mode as passed to fopen).
extern char host_file_opened_path[1100];
extern char host_file_opened_mode[4];

void dos_file_opened(int h);  // handle h now holds the stream host_file_open last returned

// The handle table as a saved state holds it: for each handle a byte (1 open),
// and for an open one the folder it lies in (the save folder or the game's data
// folder) and its name there, its fopen mode and stream position; then the
// handles' directions. Taken back, every file it names is reopened at its
// place ("w+b" streams without truncating what was written), and only a file
// directly in one of those folders, so that a state file cannot make the
// program write anywhere else, and a state saved on one host finds the files
// on another.
extern const state_owned dos_files_state;
