// The register of machine state: every writable object of the machine library
// is either in it or named as host-only, the sizes are those the linker sees,
// and the reset built on it gives every entry its start value.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/machine.h"
#include "pc/run.h"
#include "pc/state.h"
#include "dos/dos.h"
#include "dos/keyboard.h"
#include "dos/pic.h"
#include "dos/timing.h"
#include "platform/platform.h"
#include "sound/sound.h"

namespace {

struct data_symbol {
    std::string name;
    long long size;  // -1 when nm gives none
};

// Writable data (kinds B, D, b, d) defined in one library of the machine,
// without the sanitizers' own objects and the guards of function-local statics.
std::vector<data_symbol> library_data_symbols(const std::string& lib) {
    std::vector<data_symbol> out;
    std::string cmd = "nm -C -S --defined-only " + lib + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char line[1024];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        // "addr kind name" or "addr size kind name"; archive member headers and
        // blank lines have fewer fields.
        std::istringstream in(s);
        std::string addr, a, b, kind;
        if (!(in >> addr >> a)) continue;
        long long size = -1;
        if (a.size() == 1) {
            kind = a;
        } else {
            if (!(in >> b) || b.size() != 1) continue;
            kind = b;
            size = std::strtoll(a.c_str(), nullptr, 16);
        }
        if (kind != "B" && kind != "D" && kind != "b" && kind != "d") continue;
        std::string name;
        std::getline(in >> std::ws, name);
        if (name.rfind("__", 0) == 0 || name.rfind("guard variable for ", 0) == 0) continue;
        out.push_back({name, size});
    }
    pclose(p);
    return out;
}

// The machine's libraries, one per layer from the bottom up (separated by
// blanks in ZYNTAR_MACHINE_LIBS), each with its own list of host-only objects.
struct layer_library {
    std::string lib;
    const host_only_object* host_only;
    int host_only_count;
};
std::vector<layer_library> machine_layers() {
    std::vector<layer_library> out;
    const host_only_object* lists[] = {cpu_host_only, state_host_only, platform_host_only};
    const int counts[] = {cpu_host_only_count, state_host_only_count, platform_host_only_count};
    std::istringstream in(ZYNTAR_MACHINE_LIBS);
    std::string lib;
    for (size_t i = 0; in >> lib && i < 3; i++) out.push_back({lib, lists[i], counts[i]});
    return out;
}

std::set<std::string> host_only_names(const host_only_object* list, int count) {
    std::set<std::string> names;
    for (int i = 0; i < count; i++) {
        // Names are separated by single blanks; "(anonymous namespace)::x" and
        // "f(unsigned char)::x" hold blanks of their own, so split on the blank
        // that follows a name's end only.
        std::string all = list[i].names;
        size_t from = 0;
        int depth = 0;
        for (size_t k = 0; k <= all.size(); k++) {
            char c = k < all.size() ? all[k] : ' ';
            if (c == '(') depth++;
            if (c == ')') depth--;
            if (c == ' ' && depth == 0) {
                if (k > from) names.insert(all.substr(from, k - from));
                from = k + 1;
            }
        }
    }
    return names;
}

// A host-only name ending in '*' stands for every name that starts with the
// rest (the instances of one template).
bool host_prefix_matches(const std::set<std::string>& host, const std::string& name) {
    for (const std::string& h : host)
        if (!h.empty() && h.back() == '*' && name.compare(0, h.size() - 1, h, 0, h.size() - 1) == 0) return true;
    return false;
}

// Each layer's library against the register and that layer's own list of
// host-only objects (core/host_only.cpp, pc/state.cpp, platform/host_only.cpp).
TEST(state_register, every_writable_object_is_state_or_host_only) {
    std::vector<layer_library> layers = machine_layers();
    ASSERT_EQ(layers.size(), 3u) << "ZYNTAR_MACHINE_LIBS: " << ZYNTAR_MACHINE_LIBS;
    std::map<std::string, uint32_t> table;
    for (int i = 0; i < state_entry_count; i++) table[state_entries[i].name] = state_entries[i].size;
    for (const layer_library& layer : layers) {
        std::vector<data_symbol> syms = library_data_symbols(layer.lib);
        ASSERT_GT(syms.size(), 5u) << "nm found no data in " << layer.lib;
        std::set<std::string> host = host_only_names(layer.host_only, layer.host_only_count);
        std::string missing;
        for (const data_symbol& s : syms) {
            auto t = table.find(s.name);
            if (t != table.end()) {
                if (s.size >= 0) EXPECT_EQ(uint64_t(s.size), t->second) << "size of " << s.name;
                EXPECT_EQ(host.count(s.name), 0u) << s.name << " is both state and host-only";
            } else if (!host.count(s.name) && !host_prefix_matches(host, s.name)) {
                missing += " " + s.name;
            }
        }
        EXPECT_EQ(missing, "") << "writable objects of " << layer.lib
                               << " neither in state_entries (pc/state.cpp) nor on its layer's host-only list "
                                  "(core/host_only.h): add each to the one or the other";
    }
}

TEST(state_register, entries_are_distinct_and_pointers_say_what_to_save) {
    std::set<std::string> names;
    for (int i = 0; i < state_entry_count; i++) {
        const state_entry& e = state_entries[i];
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        EXPECT_GT(e.size, 0u) << e.name;
        EXPECT_LT(int(e.device), int(state_device_count)) << e.name;
        EXPECT_EQ(e.release != nullptr, e.save_as != nullptr) << e.name << ": what owns memory must say what to save";
        EXPECT_EQ(e.owned != nullptr, e.save_as != nullptr)
            << e.name << ": a saved form of its own needs its device's hooks";
        for (int k = 0; k < i; k++) {
            const state_entry& o = state_entries[k];
            auto a = static_cast<const uint8_t*>(e.addr), b = static_cast<const uint8_t*>(o.addr);
            EXPECT_TRUE(a + e.size <= b || b + o.size <= a) << e.name << " overlaps " << o.name;
        }
    }
}

// Every entry without owned memory is spoilt, then reset: each must hold its
// start value afterwards, and the entries that own memory must be released.
TEST(state_register, reset_gives_every_entry_its_start_value) {
    for (int i = 0; i < state_entry_count; i++) {
        const state_entry& e = state_entries[i];
        if (!e.release) std::memset(e.addr, 0xA5, e.size);
    }
    // An open file with bytes still in its buffer: the reset must close it,
    // which writes them out.
    char path[] = "/tmp/zyntar_state_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    dos_close_all();
    dos_handles.streams[7] = std::fopen(path, "wb");
    ASSERT_NE(dos_handles.streams[7], nullptr);
    std::fputs("kept", dos_handles.streams[7]);
    dos_handles.dir[7] = 2;
    sound_lock();
    voice.samples = static_cast<int16_t*>(std::malloc(64));
    voice.len = 32;
    voice.pos = 3;
    voice.rate = 8000;
    voice.done.store(0);
    voice.playing = 1;
    voice.status_seg = voice.status_off = 0x1234;
    sound_unlock();

    state_reset();
    for (int i = 0; i < state_entry_count; i++) {
        const state_entry& e = state_entries[i];
        const uint8_t* p = static_cast<const uint8_t*>(e.addr);
        std::vector<uint8_t> want(e.size, 0);
        if (e.start) std::memcpy(want.data(), e.start, e.size);
        EXPECT_EQ(std::memcmp(p, want.data(), e.size), 0) << e.name;
    }
    EXPECT_EQ(dos_handles.streams[7], nullptr);
    char back[8] = {};
    FILE* f = std::fopen(path, "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fread(back, 1, sizeof back, f), 4u);
    std::fclose(f);
    std::remove(path);
    EXPECT_STREQ(back, "kept");
    EXPECT_EQ(voice.samples, nullptr);
    EXPECT_EQ(poll_counter, 1);
    EXPECT_EQ(kb.last_pump, 0xFFFFFFFFu);
    EXPECT_EQ(voice.done.load(), 1);
    EXPECT_DOUBLE_EQ(timing.next_tick_ms, timer_period_ms);
    EXPECT_EQ(dos_free_seg, mem_top_seg);
}

TEST(state_register, device_reset_leaves_other_devices_alone) {
    state_reset();
    pic.pic_mask = 0x5A;
    timing.spin_count = 3;
    kb.tail = 5;
    state_reset_device(state_timing);
    EXPECT_EQ(timing.spin_count, 0u);
    EXPECT_EQ(pic.pic_mask, 0x5A);
    EXPECT_EQ(kb.tail, 5);
    state_reset();
}

}  // namespace
