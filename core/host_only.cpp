// The CPU layer's writable objects that are not machine state (see host_only.h).
#include "core/host_only.h"

// Pairs the CPU layer's writable symbols, group by group, with the reason they are no part of the
// emulated PC's state. The entries are plain text, so renaming a listed variable means changing
// its name here too. Where a list runs over several literals, the blank before the closing quote
// keeps the joined names apart.
const host_only_object cpu_host_only[] = {
    {"cpu_hooks", "what the CPU uses of the PC, set at start-up"},
    {"machine_stop machine_status machine_budget_left machine_fatal_text",
     "how the current run ends or pauses: requests, never pending where a state is taken, and the run's own "
     "budget"},
    {"(anonymous namespace)::exec_active_map (anonymous namespace)::exec_ranges (anonymous namespace)::exec_ready "
     "(anonymous namespace)::exec_seg_index",
     "the executor's decoded ranges, rebuilt from M by engine_select"},
    {"(anonymous namespace)::exec_slots", "the executor's handler per decoded instruction, rebuilt with the ranges"},
    {"(anonymous namespace)::exec_of<* (anonymous namespace)::exec_dst_of<*",
     "the executor's constant handler tables (function pointers, written only by the loader's relocation)"},
    {"engine_static_run static_translation_linked", "the back end chosen for the loaded code, and the one linked in"},
    {"cpu_host_only", "this list itself: constant, among writable data only for its addresses"},
    {"(anonymous namespace)::decode_handle (anonymous namespace)::decode_scratch",
     "the disassembler behind instruction texts"},
};
// Follows the array's size, so adding a group needs no second edit; the eight groups above give 8.
const int cpu_host_only_count = int(sizeof cpu_host_only / sizeof cpu_host_only[0]);
