// The PC's run of a DOS program: the values its start-up settles, the loader
// that builds the DOS process, and the interface through which a front end
// drives the machine (see "how a run ends or pauses" in core/machine.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/machine.h"

// The machine's start-up, which knows every device: the PC's part of cpu_hooks
// (interrupts, the stub segment, the periodic service, the ports, the VGA
// window and the text page), every device's ports in the port table, and what
// the devices reach of the state register (state_reset_hook) and of the state
// files (timing_states): installed before main in every program linked with
// the PC layer (pc/hooks_installed.cpp).
void pc_install_hooks();
// The program's port accesses as cpu_hooks makes them: port_in and the others
// (dos/ports.h), each byte counted by timing_count_activity.
int pc_port_in(uint16_t port);
int pc_port_in16(uint16_t port);
void pc_port_out(uint16_t port, uint8_t value);
void pc_port_out16(uint16_t port, uint16_t value);
// The memory above plain RAM: the VGA window to the VGA, the RAM above it
// (text page writes noted), the ROM read-only.
uint8_t pc_mem_read_above(uint32_t a);
void pc_mem_write_above(uint32_t a, uint8_t v);

// Builds the DOS process for an MZ image: load module at 0x1000, relocations,
// vector table, BIOS data area, environment, PSP and entry registers. A damaged
// image is refused through fatal (returns 0 then, 1 when the process is built).
// `name` is used in the messages; the entry registers come from the code map
// (the compiled-in one for the game).
struct code_map;
int loader_build_process(const uint8_t* file, uint32_t size, const char* name, const code_map& map);
// The code digest (code_digest) of the program the loader built last, taken
// from its relocated load module before any of it ran: the program a saved
// state names in its header. Bytes the running program writes within reach of
// its code ranges (the data right behind the last one) leave it as it is, so a
// state loads the same whenever the program is loaded, before its first frame
// included. 0 after machine_reset until the loader builds a process.
extern uint64_t loader_program_digest;
// One line on standard error when the header's own entry point or stack differ
// from the map's entry state (another program, or another version of the
// game); returns 1 then, 0 when they agree or the file is too short to tell.
int loader_entry_notice(const uint8_t* file, uint32_t size, const char* name, const code_map& map);
// The same text, without "zyntar94: ", into msg instead of standard error.
int loader_entry_mismatch(const uint8_t* file, uint32_t size, const char* name, const code_map& map, char* msg,
                          size_t msg_size);

// ---- the front end's interface ---------------------------------------------
//
// A front end drives the machine like this (the desktop program does, through
// start_game, and so can a frame-driven one):
//
//   once:      the host hooks, the run's choices (pc_run_options, pc/options.h)
//              and the clock (timing_start_clock; timing_use_virtual)
//   load:      machine_reset(); loader_build_process(image, size, name, map);
//              engine_select(map, name, want, source) -- each may fail through fatal: check
//              machine_ended() after each and read machine_status
//   run:       machine_run_frame() again and again, or machine_run() at once
//   state:     between two machine_run_frame calls the machine stands at a
//              poll point of the top-level run: state_write_image(bytes)
//              takes it, machine_load_state(bytes, ...) puts one in its place
//   end:       machine_ended(), machine_status, machine_fatal_message()
//   again:     machine_reset() forgets the program, the request and the
//              pending resumption, and a next load starts from the beginning
//
// Nothing here ends the process or leaves a call by a jump; nothing is left
// on the host stack between two calls.

// Runs the program until the next frame has been presented (at the first
// poll point of the top-level run after the presentation), a saved state has
// been loaded, or the program has ended. Returns 1 while the program goes on
// (call again to continue exactly where it stopped), 0 once it has ended
// (machine_status holds its exit status).
int machine_run_frame();
// Runs the program to its end, frame after frame; returns machine_status.
int machine_run();
// Puts a saved state (the bytes of a state file) in place of the running
// machine between two machine_run_frame calls; 1 on success, otherwise 0 and
// the reason in msg, the machine untouched. `name` is used in the messages.
int machine_load_state(const uint8_t* data, size_t size, const char* name, char* msg, size_t msg_size);
// 1 while the instruction at R.cs:R.ip has done its poll and waits for the
// rest of it (after a pause or a load).
extern int32_t machine_resume_pending;
