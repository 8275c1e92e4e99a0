// The top-level run loop, and the memory above plain RAM as the PC has it.
#include "pc/run.h"

#include "dos/interrupts.h"
#include "dos/keyboard.h"
#include "dos/pic.h"
#include "dos/pit.h"
#include "dos/ports.h"
#include "dos/timing.h"
#include "pc/options.h"
#include "pc/state.h"
#include "pc/state_file.h"
#include "sound/speaker.h"
#include "translated/translated.h"
#include "vga/vga.h"

int32_t machine_resume_pending;
pc_options pc_run_options;

uint8_t pc_mem_read_above(uint32_t a) {
    a &= 0xFFFFF;
    if (a - vga_window <= 0xFFFFu) return vga_read(a - vga_window);
    return M[a];
}

void pc_mem_write_above(uint32_t a, uint8_t v) {
    a &= 0xFFFFF;
    if (a - vga_window <= 0xFFFFu) {
        vga_write(a - vga_window, v);
    } else if (a < rom_start) {
        M[a] = v;
        vga_note_text_write(a);
    }
}

// The top-level run. Its poll points are the one place where a machine state
// (pc/state.h) may be taken and later resumed: inside poll_service while
// interrupt_nesting is 0, so that no handler runs nested and interrupt_nest_exit is 0,
// and the host stack holds only this loop, run_segment and the instruction
// that carries the poll point. R.ip then names that instruction (a taken
// backward jump, JCXZ or LOOP, or an IN); everything it does before its poll
// is done (LOOP's CX decrement, the branch test, the counter decrement). A
// pause or a loaded state leaves the run right there (the poll point returns
// sem_exit), and the next run goes on with the rest of that instruction
// (state_resume_insn): a jump continues at its target, an IN reads its port and
// continues with the next instruction; then the loop as usual. Re-running the
// instruction at R.ip would repeat LOOP's decrement and the poll.
int machine_run_frame() {
    if (machine_ended()) return 0;
    machine_stop = machine_stop_none;
    if (machine_resume_pending) {
        machine_resume_pending = 0;
        state_resume_insn();
    }
    state_resume_armed = 1;
    while (machine_stop == machine_stop_none && interrupt_nest_exit == 0) run_segment(uint16_t(R.cs - load_seg));
    state_resume_armed = 0;
    if (interrupt_nest_exit != 0 && machine_stop == machine_stop_none) {
        // F000:FFFE reached with no nested run under way: the program's end.
        interrupt_nest_exit = 0;
        machine_exit(0);
    }
    if (machine_ended()) return 0;
    machine_resume_pending = 1;  // a pause or a load: at a poll point
    machine_stop = machine_stop_none;
    return 1;
}

int machine_run() {
    while (machine_run_frame()) {
    }
    return machine_status;
}

int machine_load_state(const uint8_t* data, size_t size, const char* name, char* msg, size_t msg_size) {
    if (!state_load_image(data, size, name, msg, msg_size)) return 0;
    machine_resume_pending = 1;
    machine_stop = machine_stop_none;
    return 1;
}

// The program's port accesses: each byte is one step of activity, which tells
// a wait loop that only reads the input status from one that does more
// (timing.cpp's wait_skip).
int pc_port_in(uint16_t port) {
    timing_count_activity(1);
    return port_in(port);
}
int pc_port_in16(uint16_t port) {
    timing_count_activity(2);
    return port_in16(port);
}
void pc_port_out(uint16_t port, uint8_t value) {
    timing_count_activity(1);
    port_out(port, value);
}
void pc_port_out16(uint16_t port, uint16_t value) {
    timing_count_activity(2);
    port_out16(port, value);
}

void pc_install_hooks() {
    // The devices that answer ports: the interrupt controller, the PIT, the
    // keyboard controller, the speaker gate and the VGA.
    pic_register_ports();
    pit_register_ports();
    kb_register_ports();
    speaker_register_ports();
    vga_register_ports();
    // What the devices reach of the register and the state files.
    state_reset_hook = state_reset_device;
    timing_states = {state_pending, state_serve};
    cpu_hooks = {do_int,      hle_far,       poll_service,      pc_port_in,        pc_port_in16,
                 pc_port_out, pc_port_out16, pc_mem_read_above, pc_mem_write_above};
}
