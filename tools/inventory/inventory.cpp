// inventory: what the code segments of an executable contain, by the same
// linear decoding the back ends use: per segment the range and the number of
// entry labels, then the untranslatable sites with their texts, the INT sites,
// the port sites, the division sites and the far transfers that leave the code
// (to a segment the map does not name, or through memory).
//
//   inventory [--map main|FILE] PROGRAM.EXE
//
// The map defaults to the compiled-in one of the game.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/decode.h"
#include "core/machine.h"
#include "tools/lib/code_map_file.h"
#include "translated/translated.h"

struct site {
    uint16_t seg, off;
    std::string text;
};

static bool is_code_seg(const code_map& map, uint16_t image_seg) {
    for (int s = 0; s < map.num_segs; s++)
        if (map.segs[s].seg == image_seg) return true;
    return false;
}

static void print_sites(const char* title, const std::vector<site>& v) {
    std::printf("\n%s: %zu\n", title, v.size());
    for (const site& s : v) std::printf("  %04X:%04X  %s\n", s.seg, s.off, s.text.c_str());
}

int main(int argc, char** argv) {
    const char* map_spec = "main";
    const char* path = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--map") == 0 && i + 1 < argc) map_spec = argv[++i];
        else if (!path) path = argv[i];
        else path = nullptr, i = argc;
    }
    if (!path) {
        std::fprintf(stderr, "usage: inventory [--map main|FILE] PROGRAM.EXE   (--map - reads the ZMAP trailer)\n");
        return 2;
    }
    code_map map;
    if (!tool_load_program("inventory", path, map_spec, map)) return 2;
    const char* name = tool_base_name(path);

    std::vector<site> bad, ints, ports, divs, far_out;
    std::vector<std::string> texts;
    std::vector<int> text_counts;
    decoded_range dr;
    std::printf("segments: %d\n", map.num_segs);
    for (int s = 0; s < map.num_segs; s++) {
        const code_segment& cs = map.segs[s];
        uint32_t base = uint32_t(load_seg + cs.seg) * 16;
        decode_range(M, mem_size, base, cs.length, cs.seg, dr);
        size_t labels = dr.code.size() - 1;  // without the sentinel after the range
        std::printf("  seg_%04x  image %04X  range 0000-%04X  length %u (0x%X)  labels %zu\n", cs.seg, cs.seg,
                    cs.length - 1u, cs.length, cs.length, labels);
        for (size_t k = 0; k < labels; k++) {
            const insn& i = dr.code[k];
            insn one;
            char text[160];
            decode_one(M + base + i.off, 16, i.off, one, text, sizeof text);
            site st{cs.seg, i.off, text};
            switch (i.op) {
            case op_bad: {
                st.text = i.text;
                bad.push_back(st);
                size_t t = 0;
                while (t < texts.size() && texts[t] != st.text) t++;
                if (t == texts.size()) texts.push_back(st.text), text_counts.push_back(0);
                text_counts[t]++;
                break;
            }
            case op_int: ints.push_back(st); break;
            case op_in:
            case op_out: ports.push_back(st); break;
            case op_div:
            case op_idiv: divs.push_back(st); break;
            case op_call_far:
            case op_jmp_far:
                if (!is_code_seg(map, uint16_t(i.target_seg - load_seg))) far_out.push_back(st);
                break;
            case op_call_far_mem:
            case op_jmp_far_mem: far_out.push_back(st); break;
            default: break;
            }
        }
    }
    print_sites("untranslatable sites", bad);
    std::printf("\nuntranslatable texts: %zu\n", texts.size());
    for (size_t t = 0; t < texts.size(); t++) std::printf("  %4d  \"%s\"\n", text_counts[t], texts[t].c_str());
    print_sites("INT sites", ints);
    print_sites("port sites", ports);
    print_sites("division sites", divs);
    print_sites("far transfers out of the code", far_out);
    return 0;
}
