// Reading code maps for the tools: text files and the trailer of test programs.
#include "tools/lib/code_map_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "pc/run.h"
#include "platform/platform.h"

// Seeks to the end to learn the length, so the path must name something seekable. The size is
// stored only on success, and the caller releases the buffer with std::free.
uint8_t* tool_read_file(const char* path, uint32_t* size) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    uint8_t* buf = nullptr;
    long n = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) n = std::ftell(f);
    if (n >= 0 && std::fseek(f, 0, SEEK_SET) == 0) {
        // The extra byte keeps the request above zero for an empty file, where malloc(0) may
        // return null and look like a failure. It is neither filled nor counted in the size.
        buf = static_cast<uint8_t*>(std::malloc(size_t(n) + 1));
        if (buf && std::fread(buf, 1, size_t(n), f) != size_t(n)) {
            std::free(buf);
            buf = nullptr;
            // Reaching the end of the file early does not set errno, yet tool_read_program prints
            // strerror(errno).
            errno = EIO;
        }
    }
    std::fclose(f);
    if (buf) *size = uint32_t(n);
    return buf;
}

// Little-endian and read bytewise, so p needs no alignment: bytes 34 12 give 0x1234.
static uint16_t word_at(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Trailer: 'ZMAP', count, count x (paragraph, length), data, ss, sp, entry cs, entry ip.
static bool map_from_trailer(const uint8_t* exe, uint32_t size, code_map& out, char* err, size_t err_size) {
    // Searches backwards from the last place where tag and count still fit. A file under 6 bytes
    // fails the condition at once.
    for (uint32_t at = size >= 6 ? size - 6 : 0; at + 6 <= size && size >= 6; at--) {
        if (std::memcmp(exe + at, "ZMAP", 4) == 0) {
            uint32_t n = word_at(exe + at + 4);
            // The trailer must end exactly at the end of the file, which rejects a chance "ZMAP"
            // elsewhere. With n = 2 it takes 6 + 8 + 10 = 24 bytes, so the tag must stand at size
            // - 24.
            if (n >= 1 && n <= uint32_t(code_map_max_segs) && at + 6 + 4 * n + 10 == size) {
                const uint8_t* p = exe + at + 6;
                out = code_map{};
                out.num_segs = int32_t(n);
                for (uint32_t i = 0; i < n; i++, p += 4) out.segs[i] = {word_at(p), word_at(p + 2)};
                out.exe_data_seg = word_at(p);
                out.exe_ss = word_at(p + 2);
                out.exe_sp = word_at(p + 4);
                out.entry_cs = word_at(p + 6);
                out.entry_ip = word_at(p + 8);
                return true;
            }
        }
        // The offset is unsigned: decrementing 0 would wrap to 0xFFFFFFFF, at + 6 would wrap to 5
        // and pass the test, and memcmp would read far outside the image.
        if (at == 0) break;
    }
    std::snprintf(err, err_size, "no code map given and the executable carries none (no ZMAP trailer)");
    return false;
}

// Accepts a string only if strtoul consumes all of it and the value is within limit; v keeps its
// old value otherwise.
static bool parse_hex(const char* s, uint32_t limit, uint16_t& v) {
    char* end = nullptr;
    unsigned long x = std::strtoul(s, &end, 16);
    if (!*s || *end || x > limit) return false;
    v = uint16_t(x);
    return true;
}

// Lines may come in any order: seg lines append, while a repeated data, stack or entry line
// replaces the earlier one. On failure out may be partly filled.
static bool map_from_text(const char* path, code_map& out, char* err, size_t err_size) {
    FILE* f = std::fopen(path, "r");
    if (!f) {
        std::snprintf(err, err_size, "cannot open code map %s: %s", path, std::strerror(errno));
        return false;
    }
    out = code_map{};
    bool have_data = false, have_stack = false, have_entry = false;
    char line[256];
    int lineno = 0;
    bool ok = true;
    while (ok && std::fgets(line, sizeof line, f)) {
        lineno++;
        if (char* hash = std::strchr(line, '#')) *hash = 0;
        char key[16], a[16], b[16];
        int n = std::sscanf(line, "%15s %15s %15s", key, a, b);
        // Blank and comment-only lines end here, since sscanf returns EOF when it finds no word.
        if (n <= 0) continue;
        uint16_t x = 0, y = 0;
        // The word count is tested before parse_hex because a and b are unset when words are
        // missing. A seg line beyond code_map_max_segs falls through to the error branch.
        if (std::strcmp(key, "seg") == 0 && n == 3 && parse_hex(a, 0xFFFF, x) && parse_hex(b, 0xFFFF, y) && y > 0 &&
            out.num_segs < code_map_max_segs) {
            out.segs[out.num_segs++] = {x, y};
        } else if (std::strcmp(key, "data") == 0 && n == 2 && parse_hex(a, 0xFFFF, x)) {
            out.exe_data_seg = x;
            have_data = true;
        } else if (std::strcmp(key, "stack") == 0 && n == 3 && parse_hex(a, 0xFFFF, x) && parse_hex(b, 0xFFFF, y)) {
            out.exe_ss = x;
            out.exe_sp = y;
            have_stack = true;
        } else if (std::strcmp(key, "entry") == 0 && n == 3 && parse_hex(a, 0xFFFF, x) && parse_hex(b, 0xFFFF, y)) {
            out.entry_cs = x;
            out.entry_ip = y;
            have_entry = true;
        } else {
            std::snprintf(err, err_size, "%s:%d: cannot read this line of the code map", path, lineno);
            ok = false;
        }
    }
    std::fclose(f);
    if (ok && (out.num_segs == 0 || !have_data || !have_stack || !have_entry)) {
        std::snprintf(err, err_size, "%s: a code map needs seg, data, stack and entry lines", path);
        ok = false;
    }
    return ok;
}

// Code segments must lie in memory as real-mode segments above the load
// segment, be non-empty and be named once.
static bool map_is_sound(const code_map& map, char* err, size_t err_size) {
    for (int s = 0; s < map.num_segs; s++) {
        const code_segment& cs = map.segs[s];
        // The second test keeps load_seg + cs.seg within 16 bits.
        if (cs.length == 0 || cs.seg > 0xFFFF - load_seg) {
            std::snprintf(err, err_size, "code segment %04X (length %u) cannot hold code", cs.seg, cs.length);
            return false;
        }
        for (int t = 0; t < s; t++)
            if (map.segs[t].seg == cs.seg) {
                std::snprintf(err, err_size, "code segment %04X is named twice", cs.seg);
                return false;
            }
    }
    return true;
}

bool code_map_load(const char* spec, const uint8_t* exe, uint32_t size, code_map& out, char* err, size_t err_size) {
    bool ok;
    // A text file actually called "main" or "-" needs another spelling, such as "./main".
    if (!spec || std::strcmp(spec, "-") == 0) ok = map_from_trailer(exe, size, out, err, err_size);
    else if (std::strcmp(spec, "main") == 0) out = code_map_main, ok = true;
    else ok = map_from_text(spec, out, err, err_size);
    // The soundness check runs only after a successful read, so an earlier message in err
    // survives.
    return ok && map_is_sound(out, err, err_size);
}

// The caller owns the returned image and must free it.
uint8_t* tool_read_program(const char* tool, const char* path, const char* spec, code_map& map, uint32_t* size) {
    uint8_t* image = tool_read_file(path, size);
    if (!image) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", tool, path, std::strerror(errno));
        return nullptr;
    }
    char err[300];
    if (!code_map_load(spec, image, *size, map, err, sizeof err)) {
        std::fprintf(stderr, "%s: %s\n", tool, err);
        std::free(image);
        return nullptr;
    }
    return image;
}

bool tool_load_program(const char* tool, const char* path, const char* spec, code_map& map) {
    uint32_t size = 0;
    uint8_t* image = tool_read_program(tool, path, spec, map, &size);
    if (!image) return false;
    int built = loader_build_process(image, size, tool_base_name(path), map);
    std::free(image);
    if (!built) platform_end_run(machine_status);  // the loader's message, status 1
    return true;
}

// Returns a pointer into path, not a copy, so path must outlive it. A path ending in '/' gives an
// empty name.
const char* tool_base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Prints plain hex without a prefix, which map_from_text reads back, with segments in table order.
void code_map_print(const code_map& map, FILE* f) {
    for (int i = 0; i < map.num_segs; i++) std::fprintf(f, "seg %04X %04X\n", map.segs[i].seg, map.segs[i].length);
    std::fprintf(f, "data %04X\nstack %04X %04X\nentry %04X %04X\n", map.exe_data_seg, map.exe_ss, map.exe_sp,
                 map.entry_cs, map.entry_ip);
}
