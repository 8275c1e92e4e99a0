// Executor back end (see executor.h). The per-instruction work is one switch in
// sem_exec plus the control flow below; nothing is allocated while running.
#include "translated/executor.h"

#include <cstring>

#include "core/machine.h"
#include "core/semantics.h"

namespace {

code_map exec_active_map;
bool exec_ready;
decoded_range exec_ranges[code_map_max_segs];
int8_t exec_seg_index[65536];  // image segment -> index in exec_ranges, or -1

}  // namespace

void exec_init(const code_map& map) {
    if (map.num_segs < 0 || map.num_segs > code_map_max_segs) fatal("code map with %d segments", map.num_segs);
    std::memset(exec_seg_index, -1, sizeof exec_seg_index);
    exec_active_map = map;
    for (int k = 0; k < map.num_segs; k++) {
        const code_segment& s = map.segs[k];
        uint32_t base = uint32_t(load_seg + s.seg) << 4;
        decode_range(M, mem_size, base, s.length, s.seg, exec_ranges[k]);
        exec_seg_index[s.seg] = int8_t(k);
    }
    for (int k = map.num_segs; k < code_map_max_segs; k++) exec_ranges[k] = decoded_range{};
    exec_ready = true;
}

const code_map* exec_map() { return exec_ready ? &exec_active_map : nullptr; }

bool exec_has_segment(uint16_t seg) { return exec_ready && exec_seg_index[seg] >= 0; }

const decoded_range* exec_range(uint16_t seg) {
    return exec_has_segment(seg) ? &exec_ranges[exec_seg_index[seg]] : nullptr;
}

void exec_run_segment(uint16_t seg) {
    const decoded_range& r = exec_ranges[exec_seg_index[seg]];
    const insn* code = r.code.data();
    const int32_t* table = r.dispatch.data();
    const uint32_t length = r.length;
    const insn* i;
dispatch:
    if (R.ip >= length || table[R.ip] == dispatch_bad) bad_target();
    i = code + table[R.ip];
    for (;;) {
        switch (sem_exec(*i)) {
        case sem_next: i++; continue;
        case sem_jump: i = code + i->target_label; continue;
        case sem_dispatch: goto dispatch;
        case sem_exit: return;
        }
    }
}
