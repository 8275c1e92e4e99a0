// The register of machine state (see state.h), the reset built on it and the
// start of the PC as the BIOS leaves it.
#include "pc/state.h"

#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "pc/run.h"
#include "dos/dos.h"
#include "dos/file_origin.h"
#include "dos/interrupts.h"
#include "dos/keyboard.h"
#include "dos/pic.h"
#include "dos/pit.h"
#include "dos/timing.h"
#include "sound/sound.h"
#include "sound/speaker.h"
#include "vga/vga.h"

namespace {

// Start values other than zero.
const int32_t one = 1;
// A register entry holds its start value by address, so the constant needs an object of its own.
// The reset copies as many bytes from it as dos_free_seg has, so the two widths must agree.
const uint16_t free_seg_start = mem_top_seg;

}  // namespace

// For an object that starts as all zero bytes and is saved as it lies in memory. The spelling of
// obj becomes the record name in a saved state, and a load compares it, so renaming the object
// makes earlier states unloadable.
#define STATE(obj, device) \
    { #obj, &obj, sizeof obj, device, nullptr, nullptr, nullptr, nullptr, nullptr }
// Takes the start object itself, not a pointer to it. That object must hold at least sizeof obj
// bytes, because the reset copies that many from it.
#define STATE_FROM(obj, device, start) \
    { #obj, &obj, sizeof obj, device, &start, nullptr, nullptr, nullptr, nullptr }
// Here start is already a pointer, or nullptr for zeros, unlike in STATE_FROM. The valid function
// sees the saved bytes before a load changes anything, and a 0 from it refuses the whole state.
#define STATE_CHECKED(obj, device, start, valid) \
    { #obj, &obj, sizeof obj, device, start, nullptr, nullptr, valid, nullptr }

// Were poll_counter wider than one, the reset would read past the end of the constant.
static_assert(sizeof poll_counter == sizeof one, "start value sizes");

// The order is part of the saved format: image_write emits the records in this sequence, and
// state_load_image expects the same names in the same places, with equal sizes for entries without
// an owned form. Moving, adding or resizing an entry therefore makes earlier images fail to fit.
// An object holding pointers or host streams needs an owned form, as dos_handles and voice have,
// since its raw bytes mean nothing in another process. The loader and the writer have room for 256
// entries.
const state_entry state_entries[] = {
    STATE(R, state_cpu),
    STATE(M, state_memory),

    // Both are 0 at every point where a state may be taken (no nested run).
    STATE_CHECKED(interrupt_nest_exit, state_interrupts, nullptr, interrupts_state_valid),
    STATE_CHECKED(interrupt_nesting, state_interrupts, nullptr, interrupts_state_valid),

    STATE_FROM(poll_counter, state_timing, one),  // with timing's count of points: the virtual clock
    STATE_FROM(timing, state_timing, timing_start),

    STATE(pic, state_pic),
    STATE(pit, state_pit),

    {"dos_handles", &dos_handles, sizeof dos_handles, state_dos, nullptr, dos_close_all,
     "for each handle a byte, 0 when it has no host stream, else 1 followed by the folder it was opened from "
     "(0 the save folder, 1 the game's data folder), the file's name there, its fopen mode and the stream "
     "position; then every handle's direction byte",
     nullptr, &dos_files_state},
    STATE_FROM(dos_free_seg, state_dos, free_seg_start),

    STATE(vga_planes, state_vga_memory),
    STATE_CHECKED(vga, state_vga, nullptr, vga_state_valid),

    STATE(speaker, state_speaker),

    {"voice", &voice, sizeof voice, state_sound, &voice_start_regs, voice_free,
     "the position, length, rate, done flag, playing flag and status word address as fixed-width fields (no pointer), "
     "then the len 16-bit samples",
     nullptr, &voice_state},
    STATE(sound_made, state_sound),  // samples made by the clock: follows now_ms

    // kb.pass_now is the key script's progress: its entries due by then are sent.
    STATE_CHECKED(kb, state_keyboard, &kb_start, kb_state_valid),
};
// Other files see the table only as an array of unknown bound, so their loops depend on this
// count.
const int state_entry_count = int(sizeof state_entries / sizeof state_entries[0]);

#undef STATE
#undef STATE_FROM
#undef STATE_CHECKED

// One string may name several objects, separated by spaces, that share a reason. Neither
// state_reset_device nor a saved image covers what is listed here; a value that must not outlive a
// reset has to be cleared by hand, as machine_reset does with machine_resume_pending.
const host_only_object state_host_only[] = {
    {"timing_perf_freq timing_t0",
     "the host counter behind the wall clock; a saved state keeps now_ms, and a resumed run moves timing_t0 so "
     "that the clock goes on from there"},
    {"timing_now timing_sleep timing_pause timing_raise timing_pump timing_present timing_host_quiet_until "
     "timing_paced timing_skip_waits",
     "the clock, pauses and interrupt raiser chosen for this run (by the front end, tests), and whether waits are "
     "skipped (which changes nothing the program sees)"},
    {"pc_run_options", "the front end's choices for this run (back end, clock, state automation, sound recording)"},
    {"state_reset_hook timing_states timing_host sound_device host_folders state_notice state_host_resume "
     "kb_key_sent timing_steady_ticks()::start",
     "the devices' hooks into the register and the state files, and the machine's of the host "
     "(clock, sleep, audio device, folders, reports), set at start-up"},
    {"timing_points_skipped", "poll points of wait loops skipped, a host statistic"},
    {"timing_sleep_late_ms", "how late the host woke from recent sleeps: measured anew"},
    {"machine_resume_pending timing_frame_pause_due",
     "how the current run pauses: requests, never pending where a state is taken"},
    {"loader_program_digest",
     "which program the loader built, by its code before it ran: a state names its program by it, and a state is "
     "loaded only into the program it names"},
    {"host_data_dir host_save_dir host_dirs_tried host_game_exe host_game_absent host_game_missing",
     "host directories, the ones searched for the game, and the game named on the command line, settled at start-up"},
    {"dos_xfer", "the bytes of one DOS read or write, dead between calls"},
    {"(anonymous namespace)::owned_forms",
     "the devices' saved forms of the state image being written, dead between images (kept for their room)"},
    {"vga_frame", "the output picture, rendered anew from the VGA state at every presentation"},
    {"bios_joystick_read", "the host's game controller behind the BIOS joystick, set at start-up"},
    {"kb_pad_state", "the controller's last reading; a resumed run reads the controller anew"},
    {"sound_device_id sound_by_clock sound_started sound_tap", "the host audio device and who feeds it"},
    {"sound_batch sound_batch_fill", "samples made but not yet handed to the device or the recording"},
    {"sound_volume sound_muted sound_device_copy",
     "the player's volume and mute switch (Alt+M), and the device's scaled copy of a buffer"},
    {"sound_wav_file sound_wav_bytes", "the ZYNTAR_WAV recording"},
    {"dos_file_origins host_file_opened_path host_file_opened_mode",
     "where the streams of dos_handles come from: saved and restored as part of dos_handles"},
    {"state_request state_resume_armed state_auto_save_ms state_auto_load_ms state_auto_read",
     "saved states themselves: requests, whether a run is there to resume, the automation's times"},
    {"timing_poll_point_hook timing_hook_points_left",
     "the differential tests' hook at every poll point; unset in the program"},
    {"state_entries state_host_only", "this register itself: constant, among writable data only for its addresses"},
    {"port_table", "which device answers each port: filled at start-up by the devices' register calls, constant then"},
    {"pic_lines timing_events timing_event_count",
     "what the devices do at an interrupt's delivery and at each poll: filled at start-up by their register calls, "
     "constant then"},
    {"dos_files_state voice_state",
     "how the file table and the voice are saved and taken back: constant, among writable data only for their "
     "addresses"},
    {"(anonymous namespace)::dos_files_pending (anonymous namespace)::dos_origins_pending "
     "(anonymous namespace)::dos_dir_pending "
     "(anonymous namespace)::voice_pending (anonymous namespace)::voice_pending_samples",
     "what a state being loaded holds for the file table and the voice, between its checks and its commit"},
};
const int state_host_only_count = int(sizeof state_host_only / sizeof state_host_only[0]);

// Counts the objects as they lie in memory. An owned entry adds its own size, not that of its
// saved form, so this is not the length of an image; state_image_room reckons that.
uint32_t state_bytes() {
    uint32_t n = 0;
    for (const state_entry& e : state_entries) n += e.size;
    return n;
}

// Passing state_device_count selects every entry. Passing state_timing, for example, puts
// poll_counter back to 1 and timing to timing_start and leaves the rest alone.
void state_reset_device(state_device d) {
    sound_lock();  // the audio thread reads the speaker and the voice
    for (const state_entry& e : state_entries) {
        if (d != state_device_count && e.device != d) continue;
        // Must come before the overwrite, which would lose the pointers and streams that the
        // release still has to free or close.
        if (e.release) e.release();
        if (e.start) std::memcpy(e.addr, e.start, e.size);
        else std::memset(e.addr, 0, e.size);
    }
    sound_unlock();
}

void state_reset() { state_reset_device(state_device_count); }

// Keeps the hook callable until pc_install_hooks puts state_reset_device there.
static void no_reset(state_device) {}
void (*state_reset_hook)(state_device d) = no_reset;

// state_reset has to come first: it zeroes all of M, and would wipe the vectors and BIOS data
// written below.
void machine_reset() {
    state_reset();
    // No request, no pending resumption: a new program starts from its entry.
    machine_stop = machine_stop_none;
    machine_status = 0;
    // Left at 1, it would make the next machine_run_frame finish a half-done instruction at the
    // new program's entry instead of starting there.
    machine_resume_pending = 0;
    // While this is 0, state_program_digest works out the digest from the code as it stands in
    // memory.
    loader_program_digest = 0;  // no program yet

    // Interrupt vectors all point at their stubs F000:00nn.
    for (uint32_t n = 0; n < 256; n++) {
        // Each vector is four bytes, offset first, low byte first. For n = 0x21, the bytes 21 00
        // 00 F0 go to address 0x84, which reads as F000:0021.
        M[4 * n] = uint8_t(n);
        M[4 * n + 1] = 0;
        M[4 * n + 2] = 0x00;
        M[4 * n + 3] = 0xF0;
    }

    // BIOS data area.
    mem_put16(0x410, 0x0021);
    // Conventional memory in KB: 0x280 is 640.
    mem_put16(0x413, 0x0280);
    // Video mode 3, colour text of 80 columns; the fields that follow have to agree with it.
    M[0x449] = 0x03;
    // The column count, 80, is a word; its high byte is still zero from the reset.
    M[0x44A] = 0x50;
    mem_put16(0x463, 0x03D4);
    // Holds the number of rows less one: 0x18 is 24, for 25 rows.
    M[0x484] = 0x18;
    // Character height in scan lines, 16, so 25 rows make 400 lines.
    M[0x485] = 0x10;
    M[0x487] = 0x60;
}
