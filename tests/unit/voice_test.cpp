// Voice driver: the block walk over voice images built here, the driver
// functions' AX results and status-word writes, and the end of a voice as the
// program sees it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos/timing.h"
#include "sound/sound.h"
#include "tests/unit/services_fixture.h"

namespace {

using bytes = std::vector<uint8_t>;

// The left side is taken by value, so it can be extended and returned while the caller's bytes
// stay as they were. Block images are chained with it.
bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A data block: type, 24-bit length (the body's size unless given), body.
bytes block(uint8_t type, const bytes& body, int64_t len = -1) {
    // A length given by hand may disagree with the body, as in the end_of_memory row that claims
    // 0xFFFFFF bytes and has none.
    uint32_t n = len < 0 ? uint32_t(body.size()) : uint32_t(len);
    // The length goes low byte first: 4098 = 0x1002 is stored as 02 10 00.
    return bytes{type, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16)} + body;
}

// The magic is 20 bytes with its 0x1A, so the data offset lies at 0x14 and 0x15. The header is
// then padded with zeros up to that offset, which must be at least 24: a smaller one would cut off
// the fields just written.
bytes header(uint16_t data_offset) {
    std::string magic = "Creative Voice File\x1A";
    bytes h(magic.begin(), magic.end());
    h.push_back(uint8_t(data_offset));
    h.push_back(uint8_t(data_offset >> 8));
    h.push_back(0x0A);  // version fields, not read
    h.push_back(0x01);
    h.resize(data_offset, 0);
    return h;
}

// Steps of 7 modulo 256 repeat only after 256 samples, so a sample that is lost or out of place
// shows up in the comparison.
bytes ramp(size_t n, uint8_t from = 0) {
    bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = uint8_t(from + i * 7);
    return b;
}

// The rate follows from the first byte as 1000000 / (256 - tc), rounded down: 0xA5 gives 1000000 /
// 91 = 10989, 0xD3 gives 22222 and 0x9C gives 10000.
bytes sound1(uint8_t tc, const bytes& samples) { return block(1, bytes{tc, 0} + samples); }
// Twelve bytes of fields come before the samples, with the rate in hertz first, low byte first.
// The fourth rate byte is fixed at 0, so rates have to stay below 2^24.
bytes sound9(uint32_t rate, const bytes& samples) {
    return block(9, bytes{uint8_t(rate), uint8_t(rate >> 8), uint8_t(rate >> 16), 0, 8, 1, 0, 0, 0, 0, 0, 0} + samples);
}
// The length field holds one less than the number of samples: 0x00FF is 256 samples of silence.
bytes silence(uint16_t len_minus_1, uint8_t tc) {
    return block(3, bytes{uint8_t(len_minus_1), uint8_t(len_minus_1 >> 8), tc});
}
// The terminator is a lone type byte 0 with no length after it.
const bytes end_mark = {0};

// Unsigned 8-bit samples centred on 128 become signed ones at half of the 16-bit range: 0 gives
// -16384, 128 gives 0 and 255 gives 16256.
std::vector<int16_t> converted(const bytes& u) {
    std::vector<int16_t> s;
    for (uint8_t b : u) s.push_back(int16_t((b - 128) * 128));
    return s;
}

// Bytes that would fall beyond the end of memory are dropped, so an image may be placed right up
// against it.
void place(uint32_t at, const bytes& b) {
    for (size_t i = 0; i < b.size() && at + i < mem_size; i++) M[at + i] = b[i];
}

struct walked {
    std::vector<int16_t> samples;
    int32_t rate;
};

// Runs the walk on an empty build and copies out what it gathered. The caller owns the sample
// buffer and releases it with free; a walk that finds no samples may leave it null, which gives an
// empty vector.
walked walk_at(uint32_t at) {
    voice_build v = {nullptr, 0, 0, 0};
    voice_walk(M, at, &v);
    walked w{std::vector<int16_t>(v.samples, v.samples + v.count), v.rate};
    std::free(v.samples);
    return w;
}

struct voice_driver : ::testing::Test {
    // The default for these tests is no device, with the clock consuming the voice; the callback
    // test switches sound_by_clock off for itself.
    void SetUp() override {
        services_test::reset_machine();
        sound_device_id = 0;
        sound_by_clock = 1;
        sound_reset();
    }
    void TearDown() override {
        timing_use_virtual(0);
        sound_reset();
    }
};

TEST(voice_walk, block_lists) {
    const bytes tone = ramp(4096);
    struct row {
        const char* what;
        bytes image;
        std::vector<int16_t> samples;
        int32_t rate;
    };
    std::vector<int16_t> zeros256(256, 0);
    // 11025 is the rate of a voice in which no block sets one. One rate holds for the whole voice,
    // the last one set, even when sounds of another rate came first. A block too short for its
    // fields changes nothing but is still stepped over by its length, so the type 2 block after
    // the short type 1 blocks is read.
    std::vector<row> rows = {
        {"header, type 1 at A5h", header(0x1A) + sound1(0xA5, tone) + end_mark, converted(tone), 10989},
        {"bare list", sound1(0xA5, tone) + end_mark, converted(tone), 10989},
        {"header with another data offset", header(0x20) + sound1(0xA5, ramp(3)) + end_mark, converted(ramp(3)), 10989},
        {"silence 00FFh", silence(0x00FF, 0xA5) + end_mark, zeros256, 10989},
        {"type 9 at 22050 Hz", sound9(22050, ramp(5)) + end_mark, converted(ramp(5)), 22050},
        {"two type 1 blocks: the second rate wins", sound1(0xA5, ramp(3)) + sound1(0xD3, ramp(2, 9)) + end_mark,
         converted(ramp(3) + ramp(2, 9)), 22222},
        {"continuation keeps the rate", sound1(0x9C, ramp(2)) + block(2, ramp(3, 50)) + end_mark,
         converted(ramp(2) + ramp(3, 50)), 10000},
        {"markers, text, repeats and others are skipped",
         block(4, {1, 0}) + sound1(0xA5, ramp(2)) + block(5, {'h', 'i', 0}) + block(6, {2, 0}) + block(7, {}) +
             block(8, {0, 0, 0, 0}) + block(0x0A, ramp(9)) + block(0xFF, ramp(3)) + block(2, ramp(1)) + end_mark,
         converted(ramp(2) + ramp(1)), 10989},
        {"terminator first", end_mark + sound1(0xA5, ramp(4)), {}, 11025},
        {"type 1 of length 2: rate, no samples", block(1, {0xA5, 0}) + end_mark, {}, 10989},
        {"type 1 shorter than its fields", block(1, {0xA5}) + block(1, {}) + block(2, ramp(1)) + end_mark,
         converted(ramp(1)), 11025},
        {"type 9 shorter than its fields", block(9, bytes(11, 0x44)) + end_mark, {}, 11025},
        {"type 9 of rate 0 keeps the rate", sound1(0xA5, {}) + sound9(0, ramp(2)) + end_mark, converted(ramp(2)),
         10989},
        {"type 3 shorter than its fields", block(3, {0xFF, 0x00}) + end_mark, {}, 11025},
        {"silence then sound", silence(1, 0x9C) + sound9(8000, {0x00}) + end_mark, {0, 0, -16384}, 8000},
        {"samples convert to the 16-bit range",
         block(2, {0x00, 0x80, 0xFF, 0x7F, 0x81}) + end_mark,
         {-16384, 0, 16256, -128, 128},
         11025},
    };
    for (const row& r : rows) {
        // Zeroed memory reads as a terminator, so a walk that ran past its image could not pick up
        // blocks left by the row before.
        std::memset(M, 0, mem_size);
        place(0x31230, r.image);
        walked w = walk_at(0x31230);
        EXPECT_EQ(w.samples, r.samples) << r.what;
        EXPECT_EQ(w.rate, r.rate) << r.what;
    }
}

TEST(voice_walk, start_address_wraps_at_one_megabyte) {
    std::memset(M, 0, mem_size);
    place(0x00010, block(2, ramp(4)) + end_mark);
    // 0x100010 is cut to 20 bits, which is 0x00010, where the block was placed.
    EXPECT_EQ(walk_at(0x100010).samples, converted(ramp(4)));
}

TEST(voice_walk, budget_of_4096_blocks) {
    // Counts on both sides of the limit. Each block carries one sample, so the number of samples
    // is the number of blocks read.
    for (int blocks : {4095, 4096, 4097, 5000}) {
        std::memset(M, 0, mem_size);
        bytes image;
        for (int i = 0; i < blocks; i++) image = image + block(2, {uint8_t(i)});
        place(0x20000, image + end_mark);
        EXPECT_EQ(walk_at(0x20000).samples.size(), size_t(std::min(blocks, 4096))) << blocks;
    }
    // Skipped blocks count as well.
    std::memset(M, 0, mem_size);
    bytes image;
    for (int i = 0; i < 4095; i++) image = image + block(5, {'x'});
    // With 4095 text blocks before it, the block of two samples is number 4096 and still read; the
    // one after it is over the budget.
    place(0x20000, image + block(2, {1, 2}) + block(2, {3}) + end_mark);
    EXPECT_EQ(walk_at(0x20000).samples.size(), 2u);
}

TEST(voice_walk, end_of_memory) {
    struct row {
        const char* what;
        uint32_t at;
        bytes image;
        size_t samples;
    };
    // A block takes 4 bytes before its body. From FFFF0h a body of 11 puts the next block at
    // FFFFFh, which still counts: 11 + 3 = 14 samples. A body of 12 puts it at 100000h and ends
    // the walk. In the last row the silence block starts at FFFFBh, so its three field bytes run
    // from FFFFFh to 100001h, and 0x0010 adds 17 samples.
    for (const row& r : {
             // next block at FFFFFh is still read; the one after it would be past
             row{"a block may start at FFFFFh", 0xFFFF0,
                 block(2, bytes(11, 0x90)) + block(2, {1, 2, 3}) + block(2, {4}), 14},
             row{"a next block above FFFFFh ends the walk", 0xFFFF0, block(2, bytes(12, 0x90)) + block(2, {1, 2, 3}),
                 12},
             row{"samples are cut at the end of memory", 0xFFFF0, block(2, {}, 0xFFFFFF), mem_size - 0xFFFF4},
             row{"a block's fields may lie above 1 MiB", 0xFFFF0, block(2, bytes(7, 0x90)) + silence(0x0010, 0xA5),
                 7 + 17},
         }) {
        std::memset(M, 0, mem_size);
        place(r.at, r.image);
        EXPECT_EQ(walk_at(r.at).samples.size(), r.samples) << r.what;
    }
}

TEST(voice_walk, header_leading_above_the_last_block_address_ends_the_walk) {
    // From FFF00h an offset of 0x00FF leads to FFFFFh, the last address where a block may start;
    // 0xFFFF leads far above it.
    for (uint16_t offset : {0x00FF, 0xFFFF}) {
        std::memset(M, 0, mem_size);
        place(0xFFF00, header(0x1A));
        // Patches the data offset field at 0x14 of the header already in memory, as header() would
        // pad the image out to the offset.
        M[0xFFF14] = uint8_t(offset);
        M[0xFFF15] = uint8_t(offset >> 8);
        place(0xFFF00 + offset, block(2, ramp(4)));  // a block there, inside M or beyond 1 MiB
        EXPECT_EQ(walk_at(0xFFF00).samples.size(), offset == 0x00FF ? 4u : 0u) << offset;
    }
}

TEST(voice_walk, buffer_grows_to_twice_what_is_needed) {
    std::memset(M, 0, mem_size);
    place(0x20000, block(2, ramp(10)) + block(2, ramp(5)) + block(2, ramp(15)) + end_mark);
    voice_build v = {nullptr, 0, 0, 0};
    voice_walk(M, 0x20000, &v);
    EXPECT_EQ(v.count, 30u);
    EXPECT_EQ(v.capacity, 2u * 30);  // 20 after the first block, kept for the second, 60 for the third
    std::free(v.samples);
    std::memset(M, 0, mem_size);
    place(0x20000, block(2, ramp(10)) + block(2, ramp(5)) + end_mark);
    // The buffer was just freed, so the build has to start over with a null pointer before it is
    // walked again.
    v = voice_build{nullptr, 0, 0, 0};
    voice_walk(M, 0x20000, &v);
    // The 5 samples of the second block fit in the 20 reserved for the first 10, so the buffer
    // does not grow.
    EXPECT_EQ(v.capacity, 20u);
    std::free(v.samples);
}

// ---- driver functions ---------------------------------------------------------

constexpr uint16_t word_seg = 0x3000, word_off = 0x0040;

uint16_t status_word() { return rw(word_seg, word_off); }

// The driver takes its function number in BX and its arguments from the other registers in R; a
// result comes back in AX.
void call(uint16_t bx) {
    R.bx = bx;
    ctvoice_call();
}

// Function 5 takes the address of the status word in ES:DI. Those registers keep pointing at the
// word afterwards, so a later start has to set them again.
void set_word_address() {
    R.es = word_seg;
    R.di = word_off;
    call(5);
}

// A voice of n samples at rate Hz placed at 4000:0000.
void start_voice(uint32_t n, uint32_t rate) {
    // A type 9 block holds the rate exactly, which the byte of a type 1 block could not do for
    // 44100. The constant sample 0xC0 converts to 8192, so the voice is easy to find in a mix.
    // ES:DI stays on 4000:0000 for a caller that starts again from there.
    place(0x40000, sound9(rate, bytes(n, 0xC0)) + end_mark);
    R.es = 0x4000;
    R.di = 0;
    call(6);
}

TEST_F(voice_driver, functions_answer_in_ax) {
    struct row {
        uint16_t bx;
        bool ax_kept;
        uint16_t ax;
    };
    // Function 6 is left out because it starts a voice. 0x100 shows that all of BX is compared: by
    // its low byte alone it would answer 0x0202 like function 0.
    for (row r : {row{0, false, 0x0202}, row{1, false, 0}, row{2, false, 0}, row{3, false, 0}, row{4, true, 0},
                  row{5, true, 0}, row{7, false, 0}, row{8, true, 0}, row{9, true, 0}, row{10, false, 0},
                  row{12, false, 0}, row{0x100, false, 0}, row{0xFFFF, false, 0}}) {
        R.ax = 0xBEEF;
        R.es = word_seg;
        R.di = word_off;
        machine_regs before = R;
        call(r.bx);
        EXPECT_EQ(R.ax, r.ax_kept ? 0xBEEF : r.ax) << r.bx;
        // The two registers that may differ are copied into the snapshot, so the comparison covers
        // all the others.
        before.ax = R.ax;
        before.bx = r.bx;
        EXPECT_EQ(std::memcmp(&before, &R, sizeof R), 0) << "only AX changes, function " << r.bx;
        EXPECT_EQ(voice.playing, 0) << r.bx;
    }
}

TEST_F(voice_driver, status_word_follows_start_and_stop) {
    // A value other than 0 beforehand, so that the 0 read next must have been written by function
    // 5.
    ww(word_seg, word_off, 0x1234);
    set_word_address();
    EXPECT_EQ(status_word(), 0);
    EXPECT_EQ(voice.status_seg, word_seg);
    EXPECT_EQ(voice.status_off, word_off);
    R.ax = 0x5555;
    start_voice(100, 44100);
    EXPECT_EQ(R.ax, 0);
    EXPECT_EQ(status_word(), 0xFFFF);
    EXPECT_EQ(voice.playing, 1);
    EXPECT_EQ(voice.len, 100);
    EXPECT_EQ(voice.rate, 44100);
    // Functions 8 and 9 both stop the voice at once, without waiting for a poll, and leave AX
    // alone.
    for (uint16_t stop : {8, 9}) {
        start_voice(100, 44100);
        R.ax = 0x7777;
        call(stop);
        EXPECT_EQ(R.ax, 0x7777);
        EXPECT_EQ(status_word(), 0) << stop;
        EXPECT_EQ(voice.playing, 0) << stop;
        EXPECT_EQ(voice.done.load(), 1) << stop;
        EXPECT_NE(voice.samples, nullptr);  // kept until the next start
    }
}

TEST_F(voice_driver, status_word_goes_through_the_byte_write_rule) {
    struct row {
        uint16_t seg, off;
        uint32_t low, high;  // linear addresses of its two bytes in M, or ~0u where nothing is stored
    };
    // The offset wraps inside its segment, so 3000:FFFF has its high byte at 30000h, and FFFF:0010
    // wraps at 1 MiB to address 0. Nothing is stored from F0000h up, which cuts EFFF:000F in half,
    // nor in M for the video segment A000h.
    for (row r : {row{0x3000, 0x0010, 0x30010, 0x30011}, row{0x3000, 0xFFFF, 0x3FFFF, 0x30000},
                  row{0xFFFF, 0x0010, 0x00000, 0x00001}, row{0xEFFF, 0x000F, 0xEFFFF, ~0u},
                  row{0xF000, 0x0000, ~0u, ~0u}, row{0xA000, 0x0000, ~0u, ~0u}}) {
        std::memset(M, 0, mem_size);
        R.es = r.seg;
        R.di = r.off;
        call(5);
        // Both bytes of 0xFFFF are nonzero, so counting nonzero bytes over all of M finds a
        // missing byte as well as a stray one.
        voice_set_status(0xFFFF);
        uint32_t nonzero = 0;
        for (uint32_t a = 0; a < mem_size; a++) nonzero += M[a] != 0;
        EXPECT_EQ(nonzero, uint32_t(r.low != ~0u) + uint32_t(r.high != ~0u)) << std::hex << r.seg << ":" << r.off;
        if (r.low != ~0u) EXPECT_EQ(M[r.low], 0xFF);
        if (r.high != ~0u) EXPECT_EQ(M[r.high], 0xFF);
    }
}

TEST_F(voice_driver, no_status_word_without_function_5) {
    // The snapshot is compared below 40000h, which takes in both 0000:0000 and the address the
    // other tests use for the status word.
    std::vector<uint8_t> before(M, M + mem_size);
    start_voice(10, 44100);  // its data lies at 40000h, above what is compared
    EXPECT_EQ(std::memcmp(before.data(), M, 0x40000), 0);
    call(8);
    R.es = R.di = 0;
    call(5);  // 0000:0000 names no word
    start_voice(10, 44100);
    EXPECT_EQ(std::memcmp(before.data(), M, 0x40000), 0);
    EXPECT_EQ(voice.playing, 1);
}

TEST_F(voice_driver, a_new_start_replaces_the_voice) {
    set_word_address();
    start_voice(100, 44100);
    std::vector<int16_t> out(10);
    // The voice runs at the output rate of 44100 Hz, so ten output samples move its position by
    // exactly 10.
    sound_mix(out.data(), 10);
    EXPECT_EQ(voice.pos, 10.0);
    place(0x40000, sound1(0x9C, bytes(30, 0x40)) + end_mark);
    // ES:DI still points at 4000:0000 from start_voice, where the new image now lies.
    call(6);
    EXPECT_EQ(voice.len, 30);
    EXPECT_EQ(voice.rate, 10000);
    EXPECT_EQ(voice.pos, 0.0);
    EXPECT_EQ(voice.done.load(), 0);
    EXPECT_EQ(status_word(), 0xFFFF);
    // The first sample mixed must already belong to the new voice: (0x40 - 128) * 128 = -8192.
    sound_mix(out.data(), 1);
    EXPECT_EQ(out[0], (0x40 - 128) * 128);
}

TEST_F(voice_driver, stop_silences_the_voice_and_the_tone_goes_on) {
    speaker_set(1193, 0x03);
    // A recording of the tone alone, to compare with.
    std::vector<int16_t> tone(60);
    sound_mix(tone.data(), 60);
    // The reset puts the tone back to its start, so that the second run matches the recording
    // sample for sample.
    sound_reset();
    speaker_set(1193, 0x03);
    set_word_address();
    start_voice(1000, 44100);
    std::vector<int16_t> out(60);
    sound_mix(out.data(), 30);
    // Voice and tone are added: the voice contributes a constant 8192.
    EXPECT_EQ(out[5], tone[5] + (0xC0 - 128) * 128);
    call(8);
    // Continues at output sample 30, so the tone must be where the recording is at 30, as if the
    // voice had never played.
    sound_mix(out.data() + 30, 30);
    EXPECT_EQ(std::vector<int16_t>(out.begin() + 30, out.end()), std::vector<int16_t>(tone.begin() + 30, tone.end()));
}

// Milliseconds, moved by hand so that the tests depend on no real time.
double fake_now;
double fake_clock() { return fake_now; }

// Without a device the clock consumes the voice: 100 samples at 44100 Hz end
// at the 101st output sample, 101 / 44.1 ms after the start.
TEST_F(voice_driver, status_falls_at_the_first_poll_after_the_end) {
    timing_now = fake_clock;
    fake_now = 0;
    set_word_address();
    start_voice(100, 44100);
    struct row {
        double now;
        uint16_t status;
    };
    // 101 / 44.1 is about 2.290 ms, so a poll at 2.28 still finds the voice playing and one at
    // 2.30 ends it.
    for (row r : {row{0.0, 0xFFFF}, row{1.0, 0xFFFF}, row{2.28, 0xFFFF}, row{2.30, 0}, row{3.0, 0}}) {
        fake_now = r.now;
        ctvoice_poll();
        EXPECT_EQ(status_word(), r.status) << r.now;
        EXPECT_EQ(voice.playing, r.status != 0) << r.now;
    }
    // 4096 samples at 10989 Hz: 372.7 ms.
    start_voice(4096, 10989);
    // The second voice started when the clock stood at 3.0, where the loop above left it, so its
    // end is counted from there.
    for (row r : {row{3.0 + 372.0, 0xFFFF}, row{3.0 + 373.0, 0}}) {
        fake_now = r.now;
        ctvoice_poll();
        EXPECT_EQ(status_word(), r.status) << r.now;
    }
}

// With the callback producing, the end is what the audio thread consumed.
TEST_F(voice_driver, status_falls_after_the_callback_ran_past_the_end) {
    sound_by_clock = 0;
    set_word_address();
    start_voice(100, 44100);
    // 200 bytes are 100 samples of 16 bits. The alignment is needed because the bytes hold int16_t
    // samples.
    alignas(int16_t) uint8_t buf[200];
    sound_callback(nullptr, buf, 200);  // all 100 samples, the end not yet seen
    ctvoice_poll();
    EXPECT_EQ(status_word(), 0xFFFF);
    // Two more bytes ask for sample 101, the first one past the end, and this is where the
    // callback notices that the voice is over.
    sound_callback(nullptr, buf, 2);
    EXPECT_EQ(status_word(), 0xFFFF);  // only a service run reports it
    ctvoice_poll();
    EXPECT_EQ(status_word(), 0);
    EXPECT_EQ(voice.playing, 0);
}

TEST_F(voice_driver, empty_voice_ends_at_the_next_poll) {
    timing_now = fake_clock;
    fake_now = 5.0;
    set_word_address();
    // A text block has no samples, so the voice is empty. It still counts as started, with the
    // status word at 0xFFFF, until a poll ends it although the clock has not moved.
    place(0x40000, block(5, {'x'}) + end_mark);
    R.es = 0x4000;
    R.di = 0;
    call(6);
    EXPECT_EQ(status_word(), 0xFFFF);
    EXPECT_EQ(voice.samples, nullptr);
    EXPECT_EQ(voice.len, 0);
    ctvoice_poll();
    EXPECT_EQ(status_word(), 0);
}

}  // namespace
