// translate: the static back end. Reads an MZ executable and a code map and
// writes C++ source with one segment function per code segment (seg_XXXX), its
// dispatch, the map it was made from and the run-segment function of the
// translation, which registers itself with the back-end selection.
//
//   translate [--map main|FILE|-] [--part N] PROGRAM.EXE OUT.cpp [MORE.cpp ...]
//
// --part: instructions per generated function (default 256, at least 16).
// With more than one output file, the parts are spread over them in address
// order, so that a large program compiles on several cores at once: OUT.cpp
// holds the segment functions, the tables and the registration, and declares
// the parts that the other files define.
//
// The program is loaded into M exactly as at run time (same loader, same
// relocation for segment 1000) and decoded by the same decoder as the
// executor. Every instruction becomes a call of its rule in core/semantics.h
// with a `static constexpr insn`; the generated code only does the control
// flow the rule's result asks for: fall through, jump to a label, dispatch on
// R.ip, or return to the run loop. Above each instruction stands its address
// (image segment:offset, as the fatal messages give it) and its text, and its
// label is named after the address (L_SSSS_OOOO).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/decode.h"
#include "core/machine.h"
#include "tools/lib/code_map_file.h"
#include "tools/translate/insn_print.h"
#include "translated/translated.h"

// A segment becomes several functions ("parts") of at most part_size
// instructions each, because compilers take time that grows faster than the
// size of one function: the game's first segment in one function does not
// compile in reasonable time. Inside a part, direct targets are gotos and a
// run-time target (RET, indirect jump) goes through the part's own switch on
// the offset. A transfer to another part, a run-time target outside the part and
// the fall-through past the part's end store the target in R.ip and return to
// the segment function, which dispatches again (range test, table of parts, the
// part's switch). The registers live in the part's locals meanwhile, so a RET
// within the part costs no trip through R.
static int part_size = 256;

// Label of the instruction at offset off of the image segment seg: named after
// its address, so that an address from a message or a trace is one search away.
static std::string label(uint16_t seg, uint16_t off) {
    char b[16];
    std::snprintf(b, sizeof b, "L_%04X_%04X", seg, off);
    return b;
}

// "// SSSS:OOOO  text" above each instruction: its address and Capstone's text
// (decoded again from the bytes at base + off; the sentinel has no bytes).
static void emit_comment(FILE* out, const decoded_range& dr, uint32_t base, const insn& i) {
    char text[192];
    if (i.op == op_fall_off) {
        std::snprintf(text, sizeof text, "(end of the range)");
    } else {
        insn one;
        uint32_t a = base + i.off;
        decode_one(M + a, a + 16 <= mem_size ? 16 : int(mem_size - a), i.off, one, text, sizeof text);
    }
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\\'))
        text[--n] = 0;  // a trailing '\' would continue the comment
    std::fprintf(out, "    // %04X:%04X  %s\n", dr.seg, i.off, text);
}

// The output files; parts go to units[0] unless there are more.
static std::vector<FILE*> units;
static int total_parts, parts_done;

static void emit_part(FILE* out, const decoded_range& dr, uint32_t base, size_t first, size_t last, int part) {
    std::fprintf(out, "\n// %04X:%04X to %04X:%04X. Returns 1 to leave the segment, 0 to dispatch on R.ip.\n", dr.seg,
                 dr.code[first].off, dr.seg, dr.code[last - 1].off);
    std::fprintf(
        out, "%sint seg_%04x_part%d() {\n    regs_local c;\n    regs_sync_in(c);\nzt_switch:\n    switch (c.ip) {\n",
        units.size() > 1 ? "" : "static ", dr.seg, part);
    for (size_t k = first; k < last; k++)
        if (dr.code[k].op != op_fall_off)
            std::fprintf(out, "    case 0x%04X: goto %s;\n", dr.code[k].off, label(dr.seg, dr.code[k].off).c_str());
    std::fprintf(out, "    default: goto zt_dispatch;\n    }\n");
    for (size_t k = first; k < last; k++) {
        const insn& i = dr.code[k];
        std::string init = insn_initializer(i);
        emit_comment(out, dr, base, i);
        std::fprintf(out, "%s: { static constexpr insn i = %s;\n", label(dr.seg, i.off).c_str(), init.c_str());
        if (i.op == op_bad || i.op == op_fall_off) {
            std::fprintf(out, "    sem_%s(c, i); goto zt_exit; }\n", i.op == op_bad ? "bad" : "fall_off");
            continue;
        }
        uint16_t target = i.target_label >= 0 ? dr.code[size_t(i.target_label)].off : 0;
        if (i.target_label >= 0 && size_t(i.target_label) >= first && size_t(i.target_label) < last) {
            std::fprintf(out, "    ZT_STEP(%s(c, i), goto %s); }\n", insn_sem_function(i.op),
                         label(dr.seg, target).c_str());
        } else if (i.target_label >= 0) {
            std::fprintf(out, "    ZT_STEP(%s(c, i), c.ip = 0x%04X; goto zt_dispatch); }\n", insn_sem_function(i.op),
                         target);
        } else {
            // No label to go to: the rule cannot answer sem_jump.
            std::fprintf(out, "    ZT_NEXT(%s(c, i)); }\n", insn_sem_function(i.op));
        }
    }
    const insn& end = dr.code[last - 1];
    if (end.op != op_fall_off) std::fprintf(out, "    c.ip = 0x%04X;\n", dr.code[last].off);
    std::fprintf(out,
                 "zt_dispatch: __attribute__((unused));\n    regs_sync_out(c);\n    return 0;\n"
                 "zt_exit: __attribute__((unused));\n    regs_sync_out(c);\n    return 1;\n}\n");
}

static int part_count(const decoded_range& dr) {
    return int((dr.code.size() + size_t(part_size) - 1) / size_t(part_size));
}

static void emit_segment(FILE* out, const decoded_range& dr, uint32_t base) {
    size_t n = dr.code.size();  // instruction starts and the sentinel after the range
    int parts = part_count(dr);
    for (int p = 0; p < parts; p++) {
        size_t first = size_t(p) * size_t(part_size),
               last = first + size_t(part_size) < n ? first + size_t(part_size) : n;
        // The k-th of all parts goes to unit k * units / total, in blocks.
        size_t u = size_t(parts_done++) * units.size() / size_t(total_parts);
        emit_part(units[u], dr, base, first, last, p);
        if (u != 0) std::fprintf(out, "int seg_%04x_part%d();\n", dr.seg, p);
    }
    // Which part holds the instruction starting at each offset (-1: none).
    std::fprintf(out, "\nstatic const int16_t seg_%04x_parts[0x%X] = {", dr.seg, dr.length);
    for (uint32_t o = 0; o < dr.length; o++) {
        int32_t k = dr.dispatch[o];
        std::fprintf(out, "%s%s%d", o ? "," : "", o % 32 ? "" : "\n", k == dispatch_bad ? -1 : int(k / part_size));
    }
    std::fprintf(out, "};\n\nstatic int (*const seg_%04x_part[%d])() = {", dr.seg, parts);
    for (int p = 0; p < parts; p++)
        std::fprintf(out, "%s%sseg_%04x_part%d", p ? "," : "", p % 8 ? " " : "\n    ", dr.seg, p);
    std::fprintf(out, "};\n\nvoid seg_%04x() {\n    for (;;) {\n", dr.seg);
    std::fprintf(out,
                 "        if (R.ip >= 0x%X || seg_%04x_parts[R.ip] < 0) {\n            bad_target();\n            "
                 "return;\n        }\n",
                 dr.length, dr.seg);
    std::fprintf(out, "        if (seg_%04x_part[seg_%04x_parts[R.ip]]()) return;\n    }\n}\n", dr.seg, dr.seg);
}

// Each output file starts with the includes and the step macro.
static void emit_head(FILE* out, const char* name) {
    std::fprintf(out,
                 "// Generated by tools/translate from %s. Do not edit.\n"
                 "#include \"core/semantics.h\"\n"
                 "#include \"translated/translated.h\"\n\n"
                 "// Each part works on its own copy c of the registers (regs_local), which\n"
                 "// the rules write back to R around every call that can see R, and which\n"
                 "// goes back to R when the part returns.\n"
                 "// One instruction: its rule, then what its result asks for.\n"
                 "#define ZT_STEP(rule, jump) do { sem_result r_ = rule; \\\n"
                 "    if (r_ == sem_jump) { jump; } \\\n"
                 "    if (r_ == sem_dispatch) goto zt_switch; \\\n"
                 "    if (r_ == sem_exit) goto zt_exit; } while (0)\n"
                 "// The same for a rule without a direct target, which never answers sem_jump.\n"
                 "#define ZT_NEXT(rule) do { sem_result r_ = rule; \\\n"
                 "    if (r_ == sem_dispatch) goto zt_switch; \\\n"
                 "    if (r_ == sem_exit) goto zt_exit; } while (0)\n",
                 name);
}

int main(int argc, char** argv) {
    const char* map_spec = nullptr;
    const char* in_path = nullptr;
    std::vector<const char*> out_paths;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--map") == 0 && i + 1 < argc) map_spec = argv[++i];
        else if (std::strcmp(argv[i], "--part") == 0 && i + 1 < argc) part_size = std::atoi(argv[++i]);
        else if (!in_path) in_path = argv[i];
        else out_paths.push_back(argv[i]);
    }
    // At least 16 keeps the number of parts of a 64 KiB segment within the part table's int16_t.
    if (!in_path || out_paths.empty() || part_size < 16) {
        std::fprintf(stderr, "usage: translate [--map main|FILE|-] [--part N] PROGRAM.EXE OUT.cpp [MORE.cpp ...]\n");
        return 2;
    }
    code_map map;
    if (!tool_load_program("translate", in_path, map_spec, map)) return 2;
    const char* name = tool_base_name(in_path);

    // Every file is written under a temporary name and renamed when all are complete.
    std::vector<std::string> tmps;
    bool ok = true;
    for (const char* path : out_paths) {
        tmps.push_back(std::string(path) + ".tmp");
        FILE* f = std::fopen(tmps.back().c_str(), "w");
        if (!f) {
            std::fprintf(stderr, "translate: cannot write %s: %s\n", tmps.back().c_str(), std::strerror(errno));
            ok = false;
            break;
        }
        units.push_back(f);
        emit_head(f, name);
    }
    // Each segment decoded once: the part count of all of them places the
    // parts in the files before the first is written.
    static decoded_range ranges[code_map_max_segs];
    for (int s = 0; ok && s < map.num_segs; s++) {
        decode_range(M, mem_size, uint32_t(load_seg + map.segs[s].seg) * 16, map.segs[s].length, map.segs[s].seg,
                     ranges[s]);
        total_parts += part_count(ranges[s]);
    }
    FILE* out = ok ? units[0] : nullptr;
    for (int s = 0; ok && s < map.num_segs; s++)
        emit_segment(out, ranges[s], uint32_t(load_seg + map.segs[s].seg) * 16);
    if (ok) {
        std::fprintf(out, "\nstatic constexpr code_map translated_map = {%d, {", map.num_segs);
        for (int s = 0; s < map.num_segs; s++)
            std::fprintf(out, "%s{0x%04X, 0x%04X}", s ? ", " : "", map.segs[s].seg, map.segs[s].length);
        std::fprintf(out, "}, 0x%04X, 0x%04X, 0x%04X, 0x%04X, 0x%04X};\n", map.exe_data_seg, map.exe_ss, map.exe_sp,
                     map.entry_cs, map.entry_ip);
        std::fprintf(out, "\nstatic void run_segment_static(uint16_t seg) {\n    switch (seg) {\n");
        for (int s = 0; s < map.num_segs; s++)
            std::fprintf(out, "    case 0x%04X: seg_%04x(); return;\n", map.segs[s].seg, map.segs[s].seg);
        std::fprintf(out, "    default: cpu_hooks.far_no_code();\n    }\n}\n");
        std::fprintf(
            out,
            "\nstatic const static_translation translation = {&translated_map, 0x%016llxull, run_segment_static};\n"
            "[[maybe_unused]] static const int translation_registered = (static_translation_linked = &translation, "
            "1);\n",
            (unsigned long long)code_digest(map));
    }
    for (size_t u = 0; u < units.size(); u++) {
        bool written = std::fflush(units[u]) == 0 && !std::ferror(units[u]);
        written = std::fclose(units[u]) == 0 && written;
        if (ok && !written)
            std::fprintf(stderr, "translate: cannot write %s: %s\n", out_paths[u], std::strerror(errno));
        ok = ok && written;
    }
    for (size_t u = 0; ok && u < units.size(); u++) {
        if (std::rename(tmps[u].c_str(), out_paths[u]) != 0) {
            std::fprintf(stderr, "translate: cannot write %s: %s\n", out_paths[u], std::strerror(errno));
            ok = false;
        }
    }
    if (!ok) {
        for (const std::string& t : tmps) std::remove(t.c_str());
        return 2;
    }
    return 0;
}
