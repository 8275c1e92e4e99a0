// DOS file functions of int 21h against temporary data and save directories.
#include <functional>

#include "tests/unit/services_fixture.h"

namespace {

using namespace services_test;

// The name and the data sit 0xF00 bytes apart in one segment, so the longest name used here, 127
// characters and its NUL, ends well below the buffer.
constexpr uint16_t name_off = 0x0100;
constexpr uint16_t buf_off = 0x1000;

// Each helper loads the registers of one DOS function, calls dos_int21 directly and leaves the
// outcome in R. A test must therefore check AX, DX and CF before the next helper call overwrites
// them. The directories data and save and their parent root come from with_dirs.
struct dos_files : with_dirs {
    // Runs one int 21h function with the name (if any) at DS:0100.
    void int21(uint8_t ah, uint8_t al = 0, const char* name = nullptr) {
        // With no name, the bytes at DS:0100 stay as they are, so a test can plant its own there
        // first.
        if (name) put_asciiz(R.ds, name_off, name);
        R.ah = ah;
        R.al = al;
        R.dx = name_off;
        R.cf = 1;  // every function clears it on entry
        dos_int21();
    }
    // Serves both create (3Ch) and open (3Dh). A failed expectation does not stop the test, so
    // after an error the value returned is the error code and not a handle.
    uint16_t open_ok(uint8_t ah, uint8_t al, const char* name) {
        int21(ah, al, name);
        EXPECT_EQ(R.cf, 0) << name;
        return R.ax;
    }
    void expect_error(uint16_t code) {
        EXPECT_EQ(R.cf, 1);
        EXPECT_EQ(R.ax, code);
    }
    // Unlike int21, this does not set CF beforehand, so CF clear after a read may only be what the
    // call before it left.
    void read(uint16_t h, uint16_t count, uint16_t off = buf_off) {
        R.ah = 0x3F;
        R.bx = h;
        R.cx = count;
        R.dx = off;
        dos_int21();
    }
    // Puts the bytes at DS:off before the call, so it overwrites what an earlier read stored
    // there. An empty string gives CX = 0, the request that cuts the file at the pointer.
    void write(uint16_t h, const std::string& bytes, uint16_t off = buf_off) {
        for (size_t i = 0; i < bytes.size(); i++) wb(R.ds, uint16_t(off + i), uint8_t(bytes[i]));
        R.ah = 0x40;
        R.bx = h;
        R.cx = uint16_t(bytes.size());
        R.dx = off;
        dos_int21();
    }
    // The signed offset travels as CX:DX, so -20 becomes CX = FFFF and DX = FFEC. The new position
    // comes back in DX:AX.
    void seek(uint16_t h, uint8_t origin, int32_t offset) {
        R.ah = 0x42;
        R.al = origin;
        R.bx = h;
        R.cx = uint16_t(uint32_t(offset) >> 16);
        R.dx = uint16_t(offset);
        dos_int21();
    }
    void close(uint16_t h) {
        R.ah = 0x3E;
        R.bx = h;
        dos_int21();
    }
    std::string mem(uint16_t off, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; i++) s.push_back(char(rb(R.ds, uint16_t(off + i))));
        return s;
    }
};

TEST_F(dos_files, create_write_close_read_back) {
    uint16_t h = open_ok(0x3C, 0, "C:\\SAVE.GAM");
    // Handles 0 to 4 are the standard ones, so the first file gets 5.
    EXPECT_EQ(h, 5);
    write(h, "hello, world");
    EXPECT_EQ(R.cf, 0);
    EXPECT_EQ(R.ax, 12);
    close(h);
    EXPECT_EQ(read_host_file(save / "SAVE.GAM"), "hello, world");
    // The file was created in upper case with a drive prefix; finding it by this name shows that
    // case and the prefix do not matter.
    h = open_ok(0x3D, 0, "save.gam");
    read(h, 100);
    EXPECT_EQ(R.cf, 0);
    EXPECT_EQ(R.ax, 12);
    EXPECT_EQ(mem(buf_off, 12), "hello, world");
    read(h, 100);
    EXPECT_EQ(R.ax, 0);  // at the end
}

TEST_F(dos_files, create_empties_an_existing_file) {
    write_host_file(save / "x.dat", "old contents");
    // The host name differs in case. If create made a second file X.DAT instead of reusing x.dat,
    // the old contents would still be there below.
    close(open_ok(0x3C, 0, "X.DAT"));
    EXPECT_EQ(read_host_file(save / "x.dat"), "");
}

// Access modes: AL & 3 = 0 read only; 1 and 2 read-write, not truncated.
TEST_F(dos_files, open_access_modes) {
    struct row {
        uint8_t al;
        bool writable;
    };
    // Only the low two bits choose the mode: 40h & 3 = 0 is read only, 42h & 3 = 2 is writable,
    // and 3 is writable as well.
    for (row r :
         {row{0x00, false}, row{0x40, false}, row{0x01, true}, row{0x02, true}, row{0x42, true}, row{0x03, true}}) {
        write_host_file(data / "level.dat", "abcdef");
        uint16_t h = open_ok(0x3D, r.al, "LEVEL.DAT");
        read(h, 2);
        EXPECT_EQ(mem(buf_off, 2), "ab");
        seek(h, 0, 1);
        write(h, "XY");
        // A write the mode forbids shows up as zero bytes written in AX.
        EXPECT_EQ(R.ax, r.writable ? 2 : 0) << int(r.al);
        close(h);
        EXPECT_EQ(read_host_file(data / "level.dat"), r.writable ? "aXYdef" : "abcdef") << int(r.al);
    }
    // Writable opens changed the data file in place; no copy of it was made in the save directory.
    EXPECT_EQ(entries(save), 0u);
}

// Reads and writes alternate on one handle with a single file pointer, as in DOS.
TEST_F(dos_files, reads_and_writes_share_the_file_pointer) {
    write_host_file(data / "rw.dat", "abcdefgh");
    uint16_t h = open_ok(0x3D, 2, "rw.dat");
    read(h, 2);
    EXPECT_EQ(mem(buf_off, 2), "ab");
    write(h, "XY");
    EXPECT_EQ(R.ax, 2);
    read(h, 2);
    EXPECT_EQ(mem(buf_off, 2), "ef");
    // The pointer has passed ab, XY and ef and stands at 6, so Z replaces g. The seek by 0 from
    // the current position then reports 7.
    write(h, "Z");
    seek(h, 1, 0);
    EXPECT_EQ(R.ax, 7);
    close(h);
    EXPECT_EQ(read_host_file(data / "rw.dat"), "abXYefZh");
}

TEST_F(dos_files, open_read_write_of_unwritable_data_file_is_read_only) {
    // Linux refuses to open a running program for writing, even for root, which removing the write
    // permission would not achieve.
    fs::path self = fs::read_symlink("/proc/self/exe");  // a busy executable: not writable
    std::snprintf(host_data_dir, sizeof host_data_dir, "%s/", self.parent_path().c_str());
    uint16_t h = open_ok(0x3D, 2, self.filename().c_str());
    read(h, 4);
    EXPECT_EQ(R.ax, 4);
    // The literal is split because E is a hex digit and would otherwise be taken into the \x7f
    // escape.
    EXPECT_EQ(mem(buf_off, 4),
              "\x7f"
              "ELF");
    close(h);
}

TEST_F(dos_files, missing_file_is_error_2) {
    for (uint8_t al : {0, 1, 2}) {
        int21(0x3D, al, "ABSENT.DAT");
        expect_error(2);
    }
    // The directory does not exist, so the host cannot create the file; the program sees this as
    // error 2 too.
    std::snprintf(host_save_dir, sizeof host_save_dir, "%s/", (root / "no_such_dir").c_str());
    int21(0x3C, 0, "NEW.DAT");  // the save directory cannot take it
    expect_error(2);
}

TEST_F(dos_files, read_stores_bytes_with_offset_wrap) {
    write_host_file(data / "w.dat", "0123");
    uint16_t h = open_ok(0x3D, 0, "w.dat");
    read(h, 4, 0xFFFE);
    EXPECT_EQ(R.ax, 4);
    EXPECT_EQ(rb(R.ds, 0xFFFE), '0');
    EXPECT_EQ(rb(R.ds, 0xFFFF), '1');
    EXPECT_EQ(rb(R.ds, 0x0000), '2');
    EXPECT_EQ(rb(R.ds, 0x0001), '3');
    // This is the byte just past the segment, where a copy that did not wrap would have put the 2.
    EXPECT_EQ(M[linear(R.ds, 0) + 0x10000], 0);
}

TEST_F(dos_files, read_and_write_of_full_segment) {
    std::string big(65535, '\0');
    // A period of 251 does not divide 256 or any other power of two, so a block that is dropped,
    // repeated or shifted by such a size changes the contents.
    for (size_t i = 0; i < big.size(); i++) big[i] = char(i % 251);
    write_host_file(data / "big.dat", big);
    uint16_t in = open_ok(0x3D, 0, "big.dat");
    uint16_t out = open_ok(0x3C, 0, "copy.dat");
    // Reading 65535 bytes to offset 0 also overwrites the name at DS:0100, so both files have to
    // be open by now.
    read(in, 0xFFFF, 0);
    EXPECT_EQ(R.ax, 0xFFFF);
    EXPECT_TRUE(mem(0, 0xFFFF) == big);
    R.ah = 0x40;
    R.bx = out;
    R.cx = 0xFFFF;
    R.dx = 0;
    dos_int21();
    EXPECT_EQ(R.ax, 0xFFFF);
    close(out);
    EXPECT_TRUE(read_host_file(save / "copy.dat") == big);
}

TEST_F(dos_files, seek_from_all_three_origins) {
    write_host_file(data / "s.dat", std::string(100000, 'z'));
    uint16_t h = open_ok(0x3D, 0, "s.dat");
    struct row {
        uint8_t al;
        int32_t off;
        uint32_t pos;
    };
    // The rows share one handle and build on each other: 70000, then +10 gives 70010, then -20
    // gives 69990. Origin 5 counts from the end like 2, so -1 gives 99999. Positions above 65535
    // need DX: 70000 is DX = 1, AX = 1170h.
    for (row r : {row{0, 70000, 70000}, row{1, 10, 70010}, row{1, -20, 69990}, row{2, 0, 100000}, row{2, -100000, 0},
                  row{5, -1, 99999}, row{0, 3, 3}}) {
        seek(h, r.al, r.off);
        EXPECT_EQ(R.cf, 0);
        EXPECT_EQ(uint32_t(R.dx) << 16 | R.ax, r.pos) << int(r.al) << " " << r.off;
    }
}

TEST_F(dos_files, close_frees_handle_for_reuse_and_ignores_bad_handles) {
    uint16_t a = open_ok(0x3C, 0, "a"), b = open_ok(0x3C, 0, "b"), c = open_ok(0x3C, 0, "c");
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(c, 7);
    close(b);
    EXPECT_EQ(R.cf, 0);
    // The lowest free handle is given out, so the next file gets 6 and not 8.
    EXPECT_EQ(open_ok(0x3C, 0, "d"), 6);
    // Standard handles, an unopened one (20) and numbers beyond the last handle, 31, are all
    // accepted. CF is set before each call so that the check proves the call clears it.
    for (uint16_t bad : {0, 1, 4, 20, 32, 0xFFFF}) {
        R.cf = 1;
        close(bad);
        EXPECT_EQ(R.cf, 0);
    }
    read(20, 1);
    expect_error(6);
}

TEST_F(dos_files, twenty_seven_open_files_then_error_4) {
    write_host_file(data / "f.dat", "f");
    // Handles 5 to 31 make 27, and each open of the same file takes a new one.
    for (int i = 0; i < 27; i++) EXPECT_EQ(open_ok(0x3D, 0, "f.dat"), 5 + i);
    int21(0x3D, 0, "f.dat");
    expect_error(4);
    int21(0x3C, 0, "new.dat");
    expect_error(4);
    // The lack of a handle has to be noticed before the host file is created, or an empty new.dat
    // would remain.
    EXPECT_FALSE(fs::exists(save / "new.dat"));
    close(17);
    EXPECT_EQ(open_ok(0x3C, 0, "new.dat"), 17);
}

TEST_F(dos_files, standard_handles) {
    // Standard input acts like a file at its end: success with no bytes.
    read(0, 10);
    EXPECT_EQ(R.cf, 0);
    EXPECT_EQ(R.ax, 0);
    for (uint16_t h : {1, 2, 3, 4, 31, 32, 0x8000}) {
        read(h, 10);
        expect_error(6);
    }
    for (uint16_t h : {0, 3, 4, 9, 32}) {
        write(h, "x");
        expect_error(6);
    }
    for (uint16_t h : {0, 3, 32}) {
        seek(h, 0, 0);
        expect_error(6);
    }
    testing::internal::CaptureStdout();
    write(1, "to stdout");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(R.cf, 0);
    EXPECT_EQ(R.ax, 9);
    EXPECT_EQ(out, "to stdout");
    testing::internal::CaptureStderr();
    write(2, "to stderr");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(R.ax, 9);
    EXPECT_EQ(err, "to stderr");
}

TEST_F(dos_files, device_information) {
    uint16_t h = open_ok(0x3C, 0, "dev.dat");
    struct row {
        uint16_t bx;
        uint16_t dx;
    };
    // Bit 7, set in 80D3h and clear in 0002h, tells a character device from a disk file. Handles 3
    // and 30 have no file open and still get the disk answer without an error.
    for (row r : {row{0, 0x80D3}, row{1, 0x80D3}, row{2, 0x80D3}, row{3, 0x0002}, row{h, 0x0002}, row{30, 0x0002}}) {
        R.ax = 0x4400;
        R.bx = r.bx;
        dos_int21();
        EXPECT_EQ(R.cf, 0);
        EXPECT_EQ(R.dx, r.dx) << r.bx;
        EXPECT_EQ(R.ax, 0x4400);
    }
    R.ax = 0x4401;
    R.dx = 0x1234;
    dos_int21();
    EXPECT_EQ(R.cf, 0);
    EXPECT_EQ(R.dx, 0x1234);
    testing::internal::CaptureStderr();
    // Any further subfunction, here 02h, fails with error 1 and prints nothing.
    R.ax = 0x4402;
    dos_int21();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expect_error(1);
}

// A write of no bytes cuts the file at the file pointer, wherever the reads,
// writes and seeks before it left the pointer and the stream's buffer, and
// later writes go on from there.
TEST_F(dos_files, zero_byte_write_truncates_at_the_file_pointer) {
    struct row {
        const char* name;
        // Moves the file pointer through the fixture's helpers before the cut; the handle is
        // freshly opened for each row.
        std::function<void(dos_files&, uint16_t)> before;
        const char* after;  // bytes written after the truncation
        std::string file;
    };
    // The cut falls at the pointer the program sees, not at how far the stream has read ahead:
    // three bytes read leave "con". Past the end, 8 + 2 = 10, so the file grows by two zero bytes,
    // and that string needs its length given because of the NULs.
    const row rows[] = {
        {"at the start", [](dos_files&, uint16_t) {}, "", ""},
        {"after a write", [](dos_files& t, uint16_t h) { t.write(h, "XY"); }, "", "XY"},
        {"after a read", [](dos_files& t, uint16_t h) { t.read(h, 3); }, "", "con"},
        {"after a seek", [](dos_files& t, uint16_t h) { t.seek(h, 0, 5); }, "", "conte"},
        {"at the end", [](dos_files& t, uint16_t h) { t.seek(h, 2, 0); }, "", "contents"},
        {"past the end", [](dos_files& t, uint16_t h) { t.seek(h, 2, 2); }, "", std::string("contents\0\0", 10)},
        {"then a write", [](dos_files& t, uint16_t h) { t.read(h, 4); }, "!", "cont!"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        write_host_file(save / "t.dat", "contents");
        uint16_t h = open_ok(0x3D, 2, "t.dat");
        r.before(*this, h);
        write(h, "");
        EXPECT_EQ(R.cf, 0);
        EXPECT_EQ(R.ax, 0);
        // Writing an empty string would be a second truncation, so rows without text skip this.
        if (*r.after) write(h, r.after);
        close(h);
        EXPECT_EQ(read_host_file(save / "t.dat"), r.file);
    }
}

// What the stream read ahead before the cut is not read after it.
TEST_F(dos_files, reading_after_a_truncation_finds_the_end) {
    write_host_file(save / "t.dat", "contents");
    uint16_t h = open_ok(0x3D, 2, "t.dat");
    read(h, 3);
    write(h, "");
    // The five bytes asked for are exactly the "tents" that was cut off; a stale read buffer would
    // still deliver them.
    read(h, 5);
    EXPECT_EQ(R.cf, 0);
    EXPECT_EQ(R.ax, 0);
    close(h);
    EXPECT_EQ(read_host_file(save / "t.dat"), "con");
}

TEST_F(dos_files, zero_byte_write_to_a_read_only_file_changes_nothing) {
    write_host_file(data / "t.dat", "contents");
    uint16_t h = open_ok(0x3D, 0, "t.dat");
    read(h, 2);
    write(h, "");
    EXPECT_EQ(R.cf, 0);
    EXPECT_EQ(R.ax, 0);
    read(h, 2);  // the pointer stays where it was
    EXPECT_EQ(mem(buf_off, 2), "nt");
    close(h);
    EXPECT_EQ(read_host_file(data / "t.dat"), "contents");
}

TEST_F(dos_files, delete_reports_success_and_spares_data_directory) {
    write_host_file(save / "old.sav", "x");
    write_host_file(data / "level.dat", "x");
    // Success is reported in three different cases: a file in the save directory, which goes; one
    // only in the data directory, which stays; and one that exists nowhere.
    for (const char* name : {"OLD.SAV", "LEVEL.DAT", "NEVER.DAT"}) {
        int21(0x41, 0, name);
        EXPECT_EQ(R.cf, 0) << name;
    }
    EXPECT_FALSE(fs::exists(save / "old.sav"));
    EXPECT_TRUE(fs::exists(data / "level.dat"));
}

TEST_F(dos_files, dot_and_dotdot_names_are_refused) {
    write_host_file(save / "keep.dat", "k");
    // After the drive and directories are dropped, each of these leaves an empty name, "." or
    // "..".
    for (const char* name : {"", ".", "..", "C:\\..", "C:\\GAME\\.", "C:"}) {
        for (uint8_t al : {0, 2}) {
            int21(0x3D, al, name);
            expect_error(2);
        }
        int21(0x3C, 0, name);
        expect_error(2);
        // Delete reports success even for these names, so the entry counts after the loop are what
        // show that nothing was removed.
        int21(0x41, 0, name);
        EXPECT_EQ(R.cf, 0);
    }
    EXPECT_EQ(entries(save), 1u);
    EXPECT_EQ(entries(root), 3u);
}

// Names that try to leave the two directories: only their base name counts,
// so nothing outside them is opened, read, created or removed. The fixture
// checks at the end that the file planted beside the directories is intact.
TEST_F(dos_files, names_cannot_reach_outside_the_directories) {
    std::string absolute = (root / "outside.txt").string();
    std::string deep;
    // 38 times 3 characters is 114, and the 13 that follow make 127. If the end of so long a name
    // were lost, the base name would no longer be outside.txt.
    for (int i = 0; i < 38; i++) deep += "..\\";
    deep += "x\\outside.txt";  // 127 characters
    ASSERT_EQ(deep.size(), 127u);
    const std::string names[] = {"..\\outside.txt",
                                 "../outside.txt",
                                 "C:..\\outside.txt",
                                 "..\\..\\outside.txt",
                                 absolute,
                                 deep,
                                 "C:\\GAME\\..\\..\\outside.txt"};
    for (const std::string& name : names) {
        for (uint8_t al : {0, 1, 2}) {
            int21(0x3D, al, name.c_str());
            // Neither directory holds an outside.txt, so an open could succeed only by following
            // the path to the planted file.
            expect_error(2);
        }
        int21(0x41, 0, name.c_str());
        EXPECT_EQ(R.cf, 0) << name;
        // Creating makes the base name in the save directory, nowhere else.
        uint16_t h = open_ok(0x3C, 0, name.c_str());
        R.ah = 0x3E;
        R.bx = h;
        dos_int21();
        EXPECT_TRUE(fs::exists(save / "outside.txt")) << name;
        EXPECT_EQ(entries(root), 3u) << name;
        // Left in place, this file would be found by the opens for the next name, which expect
        // error 2.
        fs::remove(save / "outside.txt");
    }
    // A NUL in the middle ends the name: what is left is "..", which names no file.
    const char with_nul[] = "..\0/outside.txt";
    // Copied byte by byte, because a C string would end at the first NUL and the rest would never
    // reach memory.
    for (size_t i = 0; i < sizeof with_nul; i++) wb(R.ds, uint16_t(name_off + i), uint8_t(with_nul[i]));
    for (uint8_t ah : {0x3D, 0x3C}) {
        int21(ah, 2);
        expect_error(2);
    }
    EXPECT_EQ(entries(save), 0u);
    EXPECT_EQ(entries(data), 0u);
}

}  // namespace
