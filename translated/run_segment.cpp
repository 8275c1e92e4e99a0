// Entry of the run loop into the program's code: the segments of the active
// code map run on a back end, every other segment goes to the PC
// (cpu_hooks.far_no_code: hle_far).
#include "translated/translated.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/digest.h"
#include "core/machine.h"
#include "translated/executor.h"

const static_translation* static_translation_linked;

// The static translation's own run_segment once engine_select has chosen it;
// null while the executor runs the code.
static void (*engine_static_run)(uint16_t seg);

uint64_t code_digest(const code_map& map) {
    uint64_t h = digest_le(digest_start, uint32_t(map.num_segs), 4);
    for (int s = 0; s < map.num_segs; s++) {
        const code_segment& cs = map.segs[s];
        h = digest_le(h, cs.seg, 2);
        h = digest_le(h, cs.length, 2);
        // The last instruction may reach up to 15 bytes beyond the range.
        uint32_t from = uint32_t(load_seg + cs.seg) * 16, to = from + cs.length + 15;
        if (to > mem_size) to = mem_size;
        if (from < to) h = digest_bytes(h, M + from, to - from);
    }
    for (uint16_t v : {map.exe_data_seg, map.exe_ss, map.exe_sp, map.entry_cs, map.entry_ip}) h = digest_le(h, v, 2);
    return h;
}

void engine_select(const code_map& map, const char* name, const char* want, const char* source) {
    bool force_static = want && std::strcmp(want, "static") == 0;
    bool force_exec = want && std::strcmp(want, "exec") == 0;
    if (want && *want && !force_static && !force_exec)
        std::fprintf(stderr, "zyntar94: %s=%s is not known (use static or exec): choosing by the program\n", source,
                     want);
    const static_translation* t = static_translation_linked;
    bool match = t && t->digest == code_digest(map);
    if (force_static && !t) {
        fatal("%s=static, but this build holds no static translation", source);
        return;
    }
    if (force_static && !match) {
        fatal("%s=static, but the translation in this build was made from other code than %s", source, name);
        return;
    }
    if (match && !force_exec) {
        engine_static_run = t->run;
        return;
    }
    if (t && !match && !force_exec) {
        std::fprintf(stderr, "zyntar94: %s holds other code than the translation in this build: running the executor\n",
                     name);
        std::fflush(stderr);
    }
    engine_static_run = nullptr;
    exec_init(map);
}

const code_map* engine_map() {
    if (engine_static_run) return static_translation_linked->map;
    return exec_map() ? exec_map() : &code_map_main;
}

// The executor's run of a code segment of the active map.
static void run_code_segment(uint16_t seg) { exec_run_segment(seg); }

// The static translation when engine_select chose it; otherwise the executor,
// which needs nothing but the loaded program: it decodes the compiled-in map on
// first use unless a caller (a test with a map of its own) has set one up
// already.
void run_segment(uint16_t seg) {
    if (engine_static_run) {
        engine_static_run(seg);
        return;
    }
    if (!exec_map()) exec_init(code_map_main);
    if (exec_has_segment(seg)) run_code_segment(seg);
    else cpu_hooks.far_no_code();
}
