// The MZ loader: module size rule, relocation, the process around the module,
// and the clear refusal of damaged images.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/machine.h"
#include "pc/run.h"
#include "dos/dos.h"
#include "translated/translated.h"
#include "tests/unit/run_end.h"

namespace {

// Builds MZ files in memory, hands them to loader_build_process and checks what lands in the
// global memory M and register set R. make_exe lays out a header and a patterned module, and a
// test then overwrites single words through put16 to get its variant. Cases that must fail run
// inside run_end_of, which hands back how the machine stopped, its status and its error text. The
// fatal tests use that helper without an image, and the notice test compares header words with the
// code map through a return value and captured stderr.
struct mz_image {
    std::vector<uint8_t> bytes;
    // Stores the word low byte first and grows the vector when the word lies past its end, so
    // header fields can be set in any order.
    void put16(uint32_t at, uint16_t v) {
        if (bytes.size() < at + 2) bytes.resize(at + 2);
        bytes[at] = uint8_t(v);
        bytes[at + 1] = uint8_t(v >> 8);
    }
};

// Header of `header_paras` paragraphs with the relocation table at 0x1C, then
// a module of `module_bytes` bytes whose byte i is (i * 7) & 0xFF.
mz_image make_exe(uint16_t header_paras, uint32_t module_bytes,
                  const std::vector<std::pair<uint16_t, uint16_t>>& relocs) {
    mz_image m;
    // The page words count the header too: 4 paragraphs and 0x200 module bytes give 576, so 2
    // pages with 64 bytes in the last. A remainder of 0 stands for a full last page.
    uint32_t total = header_paras * 16u + module_bytes;
    m.bytes.assign(header_paras * 16u, 0);
    m.bytes[0] = 'M';
    m.bytes[1] = 'Z';
    m.put16(0x02, uint16_t(total % 512));
    m.put16(0x04, uint16_t((total + 511) / 512));
    m.put16(0x06, uint16_t(relocs.size()));
    m.put16(0x08, header_paras);
    m.put16(0x18, 0x1C);
    for (size_t i = 0; i < relocs.size(); i++) {
        m.put16(uint32_t(0x1C + 4 * i), relocs[i].first);
        m.put16(uint32_t(0x1E + 4 * i), relocs[i].second);
    }
    // Writing relocation entries can grow the vector past the header. Cutting it back keeps the
    // module's first byte at exactly header_paras * 16.
    m.bytes.resize(header_paras * 16u);
    for (uint32_t i = 0; i < module_bytes; i++) m.bytes.push_back(uint8_t(i * 7));
    return m;
}

// M and R are global, so each test starts by clearing what the previous one left there.
struct loader : ::testing::Test {
    void SetUp() override {
        std::memset(M, 0, sizeof M);
        std::memset(&R, 0, sizeof R);
    }
    void load(const mz_image& m) {
        loader_build_process(m.bytes.data(), uint32_t(m.bytes.size()), "ZYNTAR.EXE", code_map_main);
    }
};

TEST_F(loader, module_size_from_pages_and_last_page) {
    // Both cases have 0xC3 pages, 0x18600 bytes, less the 0x200-byte header. A last-page word of 0
    // leaves 0x18400; 0x1A0 takes off another 0x60 and leaves 0x183A0.
    struct {
        uint16_t last, pages;
        uint32_t want;
    } cases[] = {{0x01A0, 0x00C3, 0x183A0}, {0x0000, 0x00C3, 0x18400}};
    for (auto c : cases) {
        // The loop stays inside one test, so the clearing has to be repeated or bytes of the
        // previous case could pass for this one's.
        SetUp();
        mz_image m = make_exe(0x20, 0x18400 + 64, {});  // file longer than the module
        m.put16(0x02, c.last);
        m.put16(0x04, c.pages);
        load(m);
        EXPECT_EQ(M[0x10000 + c.want - 1], uint8_t((c.want - 1) * 7));
        EXPECT_EQ(M[0x10000 + c.want], 0) << "bytes past the module stay zero";
    }
}

TEST_F(loader, short_file_is_copied_as_far_as_it_goes) {
    mz_image m = make_exe(2, 1000, {});
    // The file holds only 32 + 1000 bytes, so the copy must end at module byte 999 although the
    // header promises more.
    m.put16(0x04, 10);  // declares 5 KiB
    load(m);
    EXPECT_EQ(M[0x10000 + 999], uint8_t(999 * 7));
    EXPECT_EQ(M[0x10000 + 1000], 0);
}

TEST_F(loader, relocations_add_the_load_segment) {
    // Each pair is offset, then segment, relative to the module: 0001:0004 is module byte 0x14.
    // The module starts at file byte 64, and each word named gains 0x1000, so 0x1234 becomes
    // 0x2234.
    mz_image m = make_exe(4, 0x200, {{0x0010, 0x0000}, {0x0004, 0x0001}});
    m.bytes[64 + 0x10] = 0x00;
    m.bytes[64 + 0x11] = 0xF8;  // 0xF800 wraps to 0x0800
    m.bytes[64 + 0x14] = 0x34;
    m.bytes[64 + 0x15] = 0x12;
    load(m);
    EXPECT_EQ(M[0x10010] | (M[0x10011] << 8), 0x0800);
    EXPECT_EQ(M[0x10014] | (M[0x10015] << 8), 0x2234);
}

TEST_F(loader, process_image_and_entry_state) {
    load(make_exe(2, 64, {}));
    // Vector n lies at n * 4, so 0x84 is interrupt 0x21 and 0x3FC is 0xFF. The offset word holds
    // the interrupt number itself, with F000 as segment.
    EXPECT_EQ(rw(0x0000, 0x0084), 0x0021);
    EXPECT_EQ(rw(0x0000, 0x0086), 0xF000);
    EXPECT_EQ(rw(0x0000, 0x03FC), 0x00FF);
    // The program segment prefix takes the 0x10 paragraphs below load segment 0x1000. Its word at
    // 0x2C points to the environment, and a carriage return at 0x81 means an empty command line.
    EXPECT_EQ(rw(0x0FF0, 0x002C), 0x0FE0);
    EXPECT_EQ(rw(0x0FF0, 0x0002), 0xA000);
    EXPECT_EQ(rb(0x0FF0, 0x0000), 0xCD);
    EXPECT_EQ(rb(0x0FF0, 0x0081), 0x0D);
    // Segment 0040 is the BIOS data area: 0x0280 is 640 KB of memory, 0x0050 is 80 columns.
    EXPECT_EQ(rw(0x0040, 0x0010), 0x0021);
    EXPECT_EQ(rw(0x0040, 0x0013), 0x0280);
    EXPECT_EQ(rw(0x0040, 0x004A), 0x0050);
    EXPECT_EQ(rw(0x0040, 0x0063), 0x03D4);
    EXPECT_EQ(rb(0x0040, 0x0087), 0x60);
    char buf[128];
    read_asciiz(0x0FE0, 0, buf);
    EXPECT_STREQ(buf, "PATH=C:\\");
    // The variable takes 8 characters and its zero, and a second zero at offset 9 ends the list.
    // The count word therefore sits at 0x0A and the program path at 0x0C.
    EXPECT_EQ(rw(0x0FE0, 0x000A), 1);
    read_asciiz(0x0FE0, 0x0C, buf);
    EXPECT_STREQ(buf, "C:\\ZYNTAR.EXE");
    EXPECT_EQ(R.cs, 0x1000);
    EXPECT_EQ(R.ip, 0x6ACA);
    EXPECT_EQ(R.ss, 0x1A63);
    EXPECT_EQ(R.sp, 0x4000);
    EXPECT_EQ(R.ds, 0x0FF0);
    EXPECT_EQ(R.es, 0x0FF0);
    EXPECT_EQ(flags_pack(), 0xF202);  // only the interrupt flag set
    EXPECT_EQ(dos_free_seg, 0xA000);
}

TEST_F(loader, entry_state_comes_from_the_code_map) {
    // The image header leaves its entry and stack words zero, so the values expected below can
    // only come from this changed copy. The two segments gain 0x1000, the offsets stay as given.
    code_map map = code_map_main;
    map.entry_cs = 0x0002;
    map.entry_ip = 0x0010;
    map.exe_ss = 0x0020;
    map.exe_sp = 0x0200;
    mz_image m = make_exe(2, 64, {});
    loader_build_process(m.bytes.data(), uint32_t(m.bytes.size()), "T.EXE", map);
    EXPECT_EQ(R.cs, 0x1002);
    EXPECT_EQ(R.ip, 0x0010);
    EXPECT_EQ(R.ss, 0x1020);
    EXPECT_EQ(R.sp, 0x0200);
}

// spoil is a plain function pointer, so its lambdas cannot capture. message leaves out the program
// prefix and the newline, which the test adds.
struct damaged_case {
    const char* what;
    void (*spoil)(mz_image&);
    const char* message;
};

TEST_F(loader, damaged_images_end_with_a_clear_message) {
    const damaged_case cases[] = {
        {"shorter than 28 bytes", [](mz_image& m) { m.bytes.resize(27); },
         "ZYNTAR.EXE is damaged: the file is shorter than an executable header (27 bytes)"},
        {"header past end", [](mz_image& m) { m.put16(0x08, 0x100); },
         "ZYNTAR.EXE is damaged: the header runs past the end of the file"},
        {"relocation table past end", [](mz_image& m) { m.put16(0x06, 200); },
         "ZYNTAR.EXE is damaged: the relocation table runs past the end of the file"},
        {"relocation outside memory",
         [](mz_image& m) {
             // Entry 0 becomes FFFF:FFFF, module offset 0x10FFEF, which lies beyond memory once
             // the load address 0x10000 is added.
             m.put16(0x1C, 0xFFFF);
             m.put16(0x1E, 0xFFFF);
         },
         "ZYNTAR.EXE is damaged: relocation entry 0 points outside memory"},
    };
    for (const auto& c : cases) {
        mz_image m = make_exe(4, 64, {{0, 0}});
        c.spoil(m);
        // Starts at 1 so that a 0 afterwards must have been returned by the loader.
        int built = 1;
        run_end e = run_end_of([&] {
            built = loader_build_process(m.bytes.data(), uint32_t(m.bytes.size()), "ZYNTAR.EXE", code_map_main);
        });
        EXPECT_EQ(built, 0) << c.what;
        EXPECT_EQ(e.stop, machine_stop_fatal) << c.what;
        EXPECT_EQ(e.status, 1) << c.what;
        EXPECT_EQ(e.err, std::string("zyntar94: ") + c.message + "\n") << c.what;
    }
}

TEST_F(loader, module_larger_than_memory_is_refused) {
    // Memory above 0x10000 has room for 0x100000 bytes. This module is one byte too long; the one
    // below fits and ends at 0x10FFFF.
    mz_image m = make_exe(2, 0x100001, {});
    run_end e = run_end_of([&] { load(m); });
    EXPECT_EQ(e.stop, machine_stop_fatal);
    EXPECT_EQ(e.err,
              "zyntar94: ZYNTAR.EXE is damaged: its load module (1048577 bytes) is larger than memory above "
              "segment 1000\n");
    mz_image fits = make_exe(2, 0x100000, {});
    load(fits);
    EXPECT_EQ(M[0x10FFFF], uint8_t(0xFFFFF * 7));
}

TEST(fatal, messages_are_cut_to_511_characters) {
    std::string long_text(600, 'x');
    std::string shown;
    run_end e = run_end_of([&] {
        fatal("%s", long_text.c_str());
        // fatal returns to its caller, so this line still runs. The stored message has neither
        // prefix nor newline.
        shown = machine_fatal_message();
    });
    EXPECT_EQ(e.stop, machine_stop_fatal);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.err, "zyntar94: " + std::string(511, 'x') + "\n");
    EXPECT_EQ(shown, std::string(511, 'x'));  // what the host's box shows
}

TEST(fatal, fixed_messages) {
    // The messages print the segment relative to the load segment: 16D9 - 1000 = 06D9, and 1000
    // becomes 0000.
    R.cs = 0x16D9;
    R.ip = 0x002E;
    EXPECT_EQ(run_end_of(bad_target).err, "zyntar94: jump to unknown code at 16D9:002E (image seg 06D9)\n");
    R.cs = 0x1000;
    EXPECT_EQ(run_end_of([] { bad_insn(0x02AF, "popaw "); }).err,
              "zyntar94: unsupported instruction at 0000:02AF: popaw \n");
    EXPECT_EQ(run_end_of([] { divide_error(0x1D93); }).err,
              "zyntar94: Runtime error 200 (division by zero) at 0000:1D93\n");
}

// The first fatal request is the one that counts; a later exit changes nothing.
TEST(fatal, the_first_end_stays) {
    run_end e = run_end_of([] {
        fatal("first");
        fatal("second");
        machine_exit(0);
        EXPECT_STREQ(machine_fatal_message(), "first");
    });
    EXPECT_EQ(e.stop, machine_stop_fatal);
    EXPECT_EQ(e.status, 1);
    // A new run starts without the fatal end recorded above, and between two exits the first
    // status wins.
    e = run_end_of([] {
        machine_exit(7);
        machine_exit(3);
    });
    EXPECT_EQ(e.stop, machine_stop_exit);
    EXPECT_EQ(e.status, 7);
}

}  // namespace

// The header's entry point and stack against the compiled-in entry state: one
// line naming both when any of the four words differs, nothing when all agree.
TEST(loader_notice, entry_point_and_stack_of_the_header) {
    // want is both the expected return value and the number of lines on stderr. Each case that
    // differs changes one word only.
    struct {
        uint16_t ss, sp, ip, cs;
        int want;
    } cases[] = {
        {exe_ss, exe_sp, entry_ip, entry_cs, 0}, {exe_ss, exe_sp, entry_ip, 0x0001, 1},
        {exe_ss, exe_sp, 0x0000, entry_cs, 1},   {exe_ss, 0x0200, entry_ip, entry_cs, 1},
        {0x0010, exe_sp, entry_ip, entry_cs, 1},
    };
    for (auto c : cases) {
        mz_image m = make_exe(2, 64, {});
        m.put16(0x0E, c.ss);
        m.put16(0x10, c.sp);
        m.put16(0x14, c.ip);
        m.put16(0x16, c.cs);
        testing::internal::CaptureStderr();
        int got = loader_entry_notice(m.bytes.data(), uint32_t(m.bytes.size()), "ZYNTAR.EXE", code_map_main);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.want);
        if (c.want) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "zyntar94: ZYNTAR.EXE is not the version of the game this program runs: it starts at "
                          "%04X:%04X with the stack at %04X:%04X, the game at 0000:6ACA with the stack at 0A63:4000\n",
                          c.cs, c.ip, c.ss, c.sp);
            EXPECT_EQ(err, line);
        } else {
            EXPECT_EQ(err, "");
        }
    }
    // Too short to hold the words: nothing to say.
    uint8_t tiny[10] = {'M', 'Z'};
    // The first word compared sits at 0x0E, already past these 10 bytes.
    testing::internal::CaptureStderr();
    EXPECT_EQ(loader_entry_notice(tiny, sizeof tiny, "ZYNTAR.EXE", code_map_main), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
