// Choice of the back end: the code digest, and engine_select with a static
// translation that matches the loaded code, one that does not, and none, under
// every choice a front end can give (ZYNTAR_ENGINE for the SDL program).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/machine.h"
#include "core/stack.h"
#include "translated/translated.h"
#include "tests/unit/run_end.h"

namespace {

// A program of one code segment at image paragraph 0100 holding RETF.
constexpr code_map small_map = {1, {{0x0100, 0x0010}}, 0x0200, 0x0300, 0x0100, 0x0100, 0x0000};
// Segments in the map are relative to load_seg and a paragraph is 16 bytes, so this is the index
// in M of the range's first byte.
constexpr uint32_t code_at = (load_seg + 0x0100) * 16;

int fake_calls;
uint16_t fake_seg;
void fake_run(uint16_t seg) {
    fake_calls++;
    fake_seg = seg;
}

// The fake lives inside the fixture, so static_translation_linked must not keep its address after
// a test; TearDown clears the pointer before it selects again.
struct engine : ::testing::Test {
    static_translation fake{&small_map, 0, fake_run};

    void SetUp() override {
        std::memset(M, 0, sizeof M);
        std::memset(&R, 0, sizeof R);
        M[code_at] = 0xCB;  // retf
        fake_calls = 0;
        // The digest is computed from M, so this has to follow the store of the RETF. Taken
        // earlier, it would not match the loaded code.
        fake.digest = code_digest(small_map);
    }
    void TearDown() override {
        // Leave the executor in charge for whatever runs next.
        static_translation_linked = nullptr;
        engine_select(small_map, "test.exe", "exec", "ZYNTAR_ENGINE");
    }
    // Runs the segment once from its RETF, returning to F000:FFFE.
    void run_once() {
        R.ss = 0x2000;
        R.sp = 0x0100;
        // CS is pushed first so that IP lies on top: RETF takes IP from SP 00FC, then CS from
        // 00FE, and leaves SP at 0100.
        push16(0xF000);
        push16(0xFFFE);
        R.cs = load_seg + 0x0100;
        R.ip = 0;
        // The argument is the segment within the image, while R.cs above holds the loaded one.
        run_segment(0x0100);
    }
    static void choose(const char* want) { engine_select(small_map, "test.exe", want, "ZYNTAR_ENGINE"); }
    std::string select_capturing_stderr(const char* want) {
        testing::internal::CaptureStderr();
        choose(want);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(engine, digest_covers_code_bytes_the_reach_past_the_range_and_the_map) {
    uint64_t base = code_digest(small_map);
    // The range is 10h bytes long, so offsets 00h to 1Eh count and 1Fh does not. An address just
    // inside and just outside each edge pins this down.
    struct {
        const char* what;
        uint32_t addr;
        bool changes;
    } cases[] = {
        {"first code byte", code_at, true},
        {"last byte of the range", code_at + 0x0F, true},
        {"15th byte past the range (an instruction may reach it)", code_at + 0x10 + 14, true},
        {"16th byte past the range", code_at + 0x10 + 15, false},
        {"a byte before the range", code_at - 1, false},
    };
    for (auto c : cases) {
        // The same XOR after the check puts the byte back, so each case differs from base in one
        // byte only.
        M[c.addr] ^= 0x5A;
        EXPECT_EQ(code_digest(small_map) != base, c.changes) << c.what;
        M[c.addr] ^= 0x5A;
    }
    code_map longer = small_map;
    longer.segs[0].length++;
    EXPECT_NE(code_digest(longer), base);
    // The entry point selects no other bytes of M, so a different result means that the map's own
    // fields go into the digest.
    code_map other_entry = small_map;
    other_entry.entry_ip = 1;
    EXPECT_NE(code_digest(other_entry), base);
    EXPECT_EQ(code_digest(small_map), base);
}

TEST_F(engine, matching_translation_runs_without_a_word) {
    static_translation_linked = &fake;
    // No choice, an empty choice and "static" must all lead to the matching translation. The cast
    // gives the list a single element type, and the next line replaces null because it can't be
    // streamed.
    for (const char* want : {static_cast<const char*>(nullptr), "", "static"}) {
        const char* env = want ? want : "(none)";
        fake_calls = 0;
        EXPECT_EQ(select_capturing_stderr(want), "") << env;
        run_segment(0x0100);
        run_segment(0x7000);  // segments without code go to the translation's own run_segment too
        EXPECT_EQ(fake_calls, 2) << env;
        EXPECT_EQ(fake_seg, 0x7000);
    }
}

TEST_F(engine, exec_forces_the_executor_over_a_matching_translation) {
    static_translation_linked = &fake;
    EXPECT_EQ(select_capturing_stderr("exec"), "");
    // Arriving at F000:FFFE shows that the RETF in M was really executed; the fake would have left
    // CS:IP alone.
    run_once();
    EXPECT_EQ(fake_calls, 0);
    EXPECT_EQ(R.cs, 0xF000);
    EXPECT_EQ(R.ip, 0xFFFE);
}

TEST_F(engine, other_code_runs_on_the_executor_after_one_line) {
    // One flipped bit is enough for a mismatch. M itself is unchanged, so the executor still finds
    // the RETF.
    fake.digest ^= 1;
    static_translation_linked = &fake;
    EXPECT_EQ(select_capturing_stderr(nullptr),
              "zyntar94: test.exe holds other code than the translation in this build: running the executor\n");
    run_once();
    EXPECT_EQ(fake_calls, 0);
    EXPECT_EQ(R.cs, 0xF000);
    EXPECT_EQ(R.ip, 0xFFFE);
}

TEST_F(engine, unknown_engine_name_is_reported_and_ignored) {
    static_translation_linked = &fake;
    EXPECT_EQ(select_capturing_stderr("fast"),
              "zyntar94: ZYNTAR_ENGINE=fast is not known (use static or exec): choosing by the program\n");
    // The digest matches here, so falling back to the default choice reaches the fake.
    run_segment(0x0100);
    EXPECT_EQ(fake_calls, 1);
}

TEST_F(engine, static_refuses_other_code_and_a_build_without_translation) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    fake.digest ^= 1;
    static_translation_linked = &fake;
    // With no choice given, the same mismatch only moves the run to the executor; an explicit
    // "static" makes it fatal.
    run_end e = run_end_of([] { choose("static"); });
    EXPECT_EQ(e.stop, machine_stop_fatal);
    EXPECT_EQ(e.err,
              "zyntar94: ZYNTAR_ENGINE=static, but the translation in this build was made from other code than "
              "test.exe\n");
    static_translation_linked = nullptr;
    e = run_end_of([] { choose("static"); });
    EXPECT_EQ(e.stop, machine_stop_fatal);
    EXPECT_EQ(e.err, "zyntar94: ZYNTAR_ENGINE=static, but this build holds no static translation\n");
}

}  // namespace
