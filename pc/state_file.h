// Saved machine states: the register of pc/state.h written to a file and read
// back, at a poll point of the top-level run (see machine_run).
//
// A state file is a header (magic, format version, the digest of the program's
// code, payload length, checksum of the payload) and the payload: the
// clock, then one record per register entry in register order (name, size,
// bytes). A file is read and checked whole, and the open files it names are
// reopened, before anything of the running machine changes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

constexpr char state_magic[8] = {'Z', 'Y', 'N', 'S', 'T', 'A', 'T', 'E'};
// 4: the program digest is the one the loader took of the code it loaded
// (the earlier digest of memory as it stood changed once the game ran).
// 5: the same bytes on every host: structs without padding, the voice without
// its pointer, open files by folder and name instead of host path; the
// planes and the nesting count recorded as vga_planes and interrupt_nest_exit.
// 6: the keyboard holds which keys the program was last told are held.
// 7: the interrupt requests waiting for delivery are the interrupt
// controller's (pic.pic_request), the keyboard handler's run is the
// keyboard's (kb.kb_busy); the periodic service keeps neither.
constexpr uint32_t state_format_version = 7;
constexpr uint32_t state_header_bytes = 40;  // magic, version, spare, digest, payload length, checksum

uint64_t state_checksum(const uint8_t* p, size_t n);  // 64-bit, eight lanes of 8-byte words
uint64_t state_program_digest();                      // loader_program_digest (pc/run.h), or the code as it stands

// The state as the bytes of a state file.
void state_write_image(std::vector<uint8_t>& out);
// The same bytes written straight into dst when they fit in room (a front
// end's own buffer); returns their length, and writes nothing when that is
// more than room.
size_t state_write_image_to(uint8_t* dst, size_t room);
// The most bytes state_write_image writes, with each owned object's saved form
// at its room (state_owned::room): the fixed size a front end that allocates
// its buffer once is told. Only a voice longer than its room makes a larger
// image.
size_t state_image_room();
// Writes the state whole or not at all (temporary file, then rename). 1 on
// success; otherwise 0 and the reason in msg.
int state_save(const char* path, char* msg, size_t msg_size);
// The length of the state image at the start of data (its header and the
// payload it declares), or 0 when data starts with no state image or holds
// less than that.
size_t state_image_size(const uint8_t* data, size_t size);
// Reads, checks and applies a state image. 1 when the machine now holds it; 0
// and the reason in msg when it was refused, the machine untouched then.
int state_load_image(const uint8_t* data, size_t size, const char* path, char* msg, size_t msg_size);
int state_load(const char* path, char* msg, size_t msg_size);

// Requests (hot keys, automation) wait for the next poll point of the
// top-level run; poll_service calls state_serve there while one is pending
// (through timing_states).
enum : int32_t { state_request_none, state_request_save, state_request_load };
extern int32_t state_request;
int state_pending();  // 1 while state_request holds one
void state_serve();
void state_slot_path(char out[1100]);  // states/slot0.state in the save directory

// A load is served only while a top-level run is under way (machine_run_frame
// arms it); the run is then left at once (machine_stop_load), and the next run
// finishes the instruction that carried the saved poll point first
// (state_resume_insn).
extern int32_t state_resume_armed;
void state_resume_insn();

// pc_run_options' state_save_ms and state_load_ms (ZYNTAR_STATE_SAVE_MS and
// ZYNTAR_STATE_LOAD_MS for the SDL program): one save and one load of the
// slot at the first pump passes at or after those times (checked by the
// automation pass).
void state_automation_pass(uint32_t now);

// What the host does with a request's outcome: the line for stream (stdout or
// stderr; "zyntar94: " is the host's to add), and what it must redo after a
// state was loaded (the automation's progress). Set at start-up by the host;
// the defaults print the line and redo nothing.
extern void (*state_notice)(FILE* stream, const char* msg);
extern void (*state_host_resume)();
