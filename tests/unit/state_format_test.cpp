// The state format ties itself to the register: a digest of the register's
// layout (each entry's name, size and saved form, in order) is held here
// against state_format_version, so that a change to the register without a
// new version, or a new version without its layout, fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "pc/state.h"
#include "pc/state_file.h"

namespace {

// 64-bit FNV-1a over bytes, continued from h.
uint64_t fnv(uint64_t h, const void* p, size_t n) {
    const uint8_t* c = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; i++) h = (h ^ c[i]) * 0x100000001B3ull;
    return h;
}

// What a state file records of the register: for each entry in order its
// name, its size (the size of its bytes, or 0 for a saved form of its own)
// and what that form is ("bytes" or the entry's save_as text).
uint64_t state_layout_digest() {
    uint64_t h = 0xCBF29CE484222325ull;
    for (int i = 0; i < state_entry_count; i++) {
        const state_entry& e = state_entries[i];
        const char* form = e.save_as ? e.save_as : "bytes";
        uint32_t size = e.save_as ? 0 : e.size;
        h = fnv(h, e.name, std::strlen(e.name) + 1);
        h = fnv(h, &size, sizeof size);
        h = fnv(h, form, std::strlen(form) + 1);
    }
    return h;
}

// Every format version since this test came, with its layout's digest: a
// change to the register adds a line here and raises state_format_version
// (pc/state_file.h) to its number, saying there what changed.
struct format_layout {
    uint32_t version;
    uint64_t digest;
};
const format_layout format_layouts[] = {
    {6, 0x984288f9e4b74667ull},
    {7, 0xad82d6655d0f265cull},
};

TEST(state_format, version_matches_the_register_layout) {
    const format_layout& last = format_layouts[sizeof format_layouts / sizeof format_layouts[0] - 1];
    for (const format_layout& f : format_layouts)
        EXPECT_LE(f.version, last.version) << "format_layouts is kept in order of version";
    EXPECT_EQ(last.version, state_format_version)
        << "state_format_version changed: add its layout's digest to format_layouts";
    EXPECT_EQ(state_layout_digest(), last.digest)
        << std::hex
        << "the register's layout changed (pc/state.cpp): raise state_format_version "
           "(pc/state_file.h) and add {version, 0x"
        << state_layout_digest() << "ull} to format_layouts";
}

}  // namespace
