// Code maps of programs other than the game, for the tools and the test
// runner: the compiled-in map ("main"), a small text file, or the 'ZMAP' trailer
// that our test executables carry behind their load module.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "translated/translated.h"

// Reads a whole file into a malloc'd buffer; nullptr (and errno) on failure.
uint8_t* tool_read_file(const char* path, uint32_t* size);

// Fills `out` from `spec`: nullptr or "-" takes the trailer of `exe`, "main" the
// compiled-in map, anything else names a text file of lines
//   seg <para> <length>     (one per code segment, hex)
//   data <para>
//   stack <para> <sp>
//   entry <para> <offset>
// ('#' starts a comment). Returns false with a message in err otherwise.
bool code_map_load(const char* spec, const uint8_t* exe, uint32_t size, code_map& out, char* err, size_t err_size);

// Reads a program and its code map (spec as for code_map_load) for the tool
// named `tool`; on failure says why on standard error and returns nullptr.
uint8_t* tool_read_program(const char* tool, const char* path, const char* spec, code_map& map, uint32_t* size);

// tool_read_program, then the process built in M by the real loader (the file
// name part of path in its messages); the file image is released.
bool tool_load_program(const char* tool, const char* path, const char* spec, code_map& map);

// The file-name part of a path, for messages.
const char* tool_base_name(const char* path);

// Writes the map in the text format above.
void code_map_print(const code_map& map, FILE* f);
