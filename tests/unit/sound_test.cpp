// Audio output: the callback's samples (speaker square wave, voice resampling,
// clamp), production by the clock, the bounded device queue and the WAV file.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "dos/timing.h"
#include "sound/sound.h"

namespace {

std::vector<int16_t> mix(int n) {
    std::vector<int16_t> out(size_t(n), 0x5555);
    sound_mix(out.data(), n);
    return out;
}

// Rising edges (low half to high half) of a square wave, and all samples at +-amplitude.
int rising_edges(const std::vector<int16_t>& s) {
    int edges = 0;
    for (size_t i = 1; i < s.size(); i++) edges += s[i - 1] < 0 && s[i] > 0;
    return edges;
}

bool pure_tone(const std::vector<int16_t>& s) {
    for (int16_t v : s)
        if (v != 6000 && v != -6000) return false;
    return true;
}

std::vector<int16_t> voice_samples;

void install_voice(std::vector<int16_t> samples, int rate) {
    voice_samples = std::move(samples);
    voice.samples = voice_samples.data();
    voice.len = int32_t(voice_samples.size());
    voice.pos = 0;
    voice.rate = rate;
    voice.done.store(0);
}

// The start state; a voice the test installed is its own, not the driver's.
void fresh() {
    if (voice.samples == voice_samples.data()) voice.samples = nullptr;
    sound_reset();
}

struct sound : ::testing::Test {
    void SetUp() override {
        sound_device_id = 0;
        sound_by_clock = 1;
        fresh();
    }
    void TearDown() override { fresh(); }
};

TEST_F(sound, speaker_tone_and_silence_by_divisor_and_gate) {
    struct row {
        uint16_t divisor;
        uint8_t gate;
        int edges_per_second;  // 0: silent
    };
    for (row r : {row{1193, 0x03, 1000}, row{1193, 0xFF, 1000}, row{1193, 0x01, 0}, row{1193, 0x02, 0}, row{0, 0x03, 0},
                  row{59, 0x03, 0}, row{59660, 0x03, 0}, row{60, 0x03, 19886}, row{59659, 0x03, 20}}) {
        fresh();
        speaker_set(r.divisor, r.gate);
        std::vector<int16_t> s = mix(sound_rate);  // one second
        if (r.edges_per_second == 0) {
            EXPECT_EQ(std::vector<int16_t>(size_t(sound_rate), 0), s) << r.divisor << " " << int(r.gate);
            EXPECT_EQ(speaker.phase, 0.0);
        } else {
            EXPECT_TRUE(pure_tone(s)) << r.divisor;
            EXPECT_EQ(s[0], 6000) << r.divisor;  // the high half comes first
            EXPECT_NEAR(rising_edges(s), r.edges_per_second, 1) << r.divisor;
        }
    }
}

TEST_F(sound, divisor_1193_gives_halves_of_22_samples) {
    speaker_set(1193, 0x03);
    EXPECT_NEAR(speaker.freq.load(), 1000.15, 0.005);
    std::vector<int16_t> s = mix(90);
    for (int i = 0; i < 90; i++) {
        int want = i < 22 || (i >= 44 && i < 66) || i >= 88 ? 6000 : -6000;
        EXPECT_EQ(s[size_t(i)], want) << i;
    }
}

TEST_F(sound, phase_is_kept_while_the_speaker_is_off) {
    speaker_set(1193, 0x03);
    std::vector<int16_t> whole = mix(40);
    fresh();
    speaker_set(1193, 0x03);
    std::vector<int16_t> first = mix(10);
    for (uint8_t off_gate : {0x00, 0x01, 0x02}) {
        speaker_set(1193, off_gate);
        EXPECT_EQ(mix(7), std::vector<int16_t>(7, 0));
    }
    speaker_set(100, 0x03);  // a new divisor while off: the phase stays too
    speaker_set(0, 0x03);
    EXPECT_EQ(mix(5), std::vector<int16_t>(5, 0));
    speaker_set(1193, 0x03);
    std::vector<int16_t> rest = mix(30);
    first.insert(first.end(), rest.begin(), rest.end());
    EXPECT_EQ(first, whole);
}

TEST_F(sound, voice_at_the_output_rate_then_its_end) {
    std::vector<int16_t> v(100);
    for (int i = 0; i < 100; i++) v[size_t(i)] = int16_t(i * 300 - 15000);
    install_voice(v, 44100);
    std::vector<int16_t> s = mix(101);
    EXPECT_EQ(std::vector<int16_t>(s.begin(), s.begin() + 100), v);
    EXPECT_EQ(s[100], 0);
    EXPECT_EQ(voice.done.load(), 1);
    EXPECT_EQ(voice.pos, 100.0);  // the position stays at the end
    EXPECT_EQ(mix(3), std::vector<int16_t>(3, 0));
}

TEST_F(sound, voice_is_resampled_by_truncated_position) {
    struct row {
        int rate;
        std::vector<int> source_of_output;  // which voice sample each output sample shows
    };
    for (const row& r : {row{11025, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2}}, row{22050, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}},
                         row{10989, {0, 0, 0, 0, 0, 1, 1, 1, 1, 2}}, row{88200, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}}}) {
        std::vector<int16_t> v(40);
        for (int i = 0; i < 40; i++) v[size_t(i)] = int16_t(i + 1);
        install_voice(v, r.rate);
        std::vector<int16_t> s = mix(10);
        for (size_t i = 0; i < 10; i++) EXPECT_EQ(s[i], r.source_of_output[i] + 1) << r.rate << " at " << i;
    }
}

TEST_F(sound, voice_rate_averages_out) {
    install_voice(std::vector<int16_t>(10989, 1), 10989);  // one second of voice
    mix(44100);
    EXPECT_EQ(voice.done.load(), 0);
    mix(5);
    EXPECT_EQ(voice.done.load(), 1);
}

TEST_F(sound, voice_and_tone_add_and_clamp) {
    speaker_set(1193, 0x03);
    std::vector<int16_t> tone = mix(100);
    fresh();
    std::vector<int16_t> v = {-16384, 16256, 0, 100, -100, 32767, -32768, 30000, -30000, 5};
    install_voice(v, 44100);
    speaker_set(1193, 0x03);
    std::vector<int16_t> s = mix(int(v.size()));
    for (size_t i = 0; i < v.size(); i++) {
        int want = std::min(32767, std::max(-32768, v[i] + tone[i]));
        EXPECT_EQ(s[i], want) << i;
    }
}

TEST_F(sound, callback_buffer_lengths) {
    struct row {
        int len;
        int samples_written;
    };
    for (row r : {row{0, 0}, row{1, 0}, row{2, 1}, row{3, 1}, row{1024, 512}, row{1025, 512}}) {
        fresh();
        speaker_set(1193, 0x03);
        std::vector<int16_t> want = mix(r.samples_written);
        double phase_after = speaker.phase;
        fresh();
        speaker_set(1193, 0x03);
        alignas(int16_t) uint8_t buf[1100];
        std::memset(buf, 0xAB, sizeof buf);
        sound_callback(nullptr, buf, r.len);
        std::vector<int16_t> got;
        for (int i = 0; i < r.samples_written; i++) got.push_back(int16_t(buf[2 * i] | buf[2 * i + 1] << 8));
        EXPECT_EQ(got, want) << r.len;
        for (int i = 2 * r.samples_written; i < int(sizeof buf); i++) ASSERT_EQ(buf[i], 0xAB) << r.len << " at " << i;
        EXPECT_EQ(speaker.phase, phase_after) << r.len;
    }
}

// ---- production by the clock ------------------------------------------------

TEST_F(sound, clock_makes_44_1_samples_per_millisecond) {
    struct row {
        double ms;
        uint64_t made;
    };
    for (row r : {row{0.0, 0}, row{0.02, 0}, row{0.03, 1}, row{1.0, 44}, row{10.0, 441}, row{1000.0, 44100},
                  row{999.0, 44100}, row{-5.0, 44100}}) {
        sound_produce_to(r.ms);
        EXPECT_EQ(sound_made, r.made) << r.ms;
    }
}

TEST_F(sound, clock_production_matches_the_callback) {
    speaker_set(1193, 0x03);
    std::vector<int16_t> v(300);
    for (int i = 0; i < 300; i++) v[size_t(i)] = int16_t(i * 50);
    install_voice(v, 22050);
    std::vector<int16_t> by_callback = mix(2000);
    bool done_by_callback = voice.done.load();

    fresh();
    char path[] = "/tmp/zyntar_wav_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(sound_wav_open(path), 1);
    speaker_set(1193, 0x03);
    install_voice(v, 22050);
    for (double ms = 0.5; ms < 45.0; ms += 0.37) sound_produce_to(ms);  // polls at uneven times
    timing_now = [] { return 2000 / 44.1 + 0.01; };                     // the time of the end
    sound_quit();                                                       // the rest up to now, and the header
    timing_use_virtual(0);
    EXPECT_EQ(sound_made, 2000u);
    EXPECT_EQ(bool(voice.done.load()), done_by_callback);

    std::ifstream in(path, std::ios::binary);
    std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path);
    ASSERT_EQ(wav.size(), 44u + 4000u);
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8 | uint8_t(wav[at + 2]) << 16 |
                        uint32_t(uint8_t(wav[at + 3])) << 24);
    };
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(4), 36u + 4000u);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u32(20), 1u | 1u << 16);  // PCM, mono
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u32(28), 88200u);
    EXPECT_EQ(u32(32), 2u | 16u << 16);  // 2 bytes a frame, 16 bits
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(u32(40), 4000u);
    std::vector<int16_t> recorded(2000);
    std::memcpy(recorded.data(), wav.data() + 44, 4000);
    EXPECT_EQ(recorded, by_callback);
}

// The device queue never grows past its bound when the clock runs ahead of the
// device, and what is recorded and what the program sees stay the same.
TEST_F(sound, device_queue_is_bounded) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // headless unless a driver was chosen
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    sound_open(1);
    ASSERT_NE(sound_device_id, 0u) << SDL_GetError();
    EXPECT_EQ(sound_by_clock, 1);
    SDL_PauseAudioDevice(sound_device_id, 1);  // nothing drains
    install_voice(std::vector<int16_t>(44100, 7), 44100);
    sound_produce_to(10.0);  // 441 samples: less than a buffer, nothing queued yet
    EXPECT_EQ(SDL_GetQueuedAudioSize(sound_device_id), 0u);
    sound_produce_to(20.0);  // a buffer, behind a lead of two buffers of silence
    EXPECT_EQ(SDL_GetQueuedAudioSize(sound_device_id), 3u * 512 * 2);
    sound_produce_to(2000.0);
    EXPECT_EQ(SDL_GetQueuedAudioSize(sound_device_id), sound_queue_limit_bytes);
    EXPECT_EQ(sound_made, 88200u);
    EXPECT_EQ(voice.done.load(), 1);
    SDL_CloseAudioDevice(sound_device_id);
    sound_device_id = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The player's volume reaches the device alone: through SDL's disk driver the
// device's samples are read back, while the recording keeps them as made.
TEST_F(sound, volume_and_mute_scale_the_device_not_the_recording) {
    char dir[] = "/tmp/zyntar_volume_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string raw = std::string(dir) + "/device.raw", wav = std::string(dir) + "/made.wav";
    struct {
        int volume, muted;
        int16_t high;  // the speaker's +6000 as the device gets it
    } cases[] = {{100, 0, 6000}, {50, 0, 3000}, {33, 0, 1980}, {0, 0, 0}, {100, 1, 0}, {1, 0, 60}};
    for (auto& c : cases) {
        std::string what = "volume " + std::to_string(c.volume) + (c.muted ? ", muted" : "");
        fresh();
        setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
        std::string driver = getenv("SDL_AUDIODRIVER") ? getenv("SDL_AUDIODRIVER") : "";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        sound_open(1);
        ASSERT_NE(sound_device_id, 0u) << SDL_GetError();
        ASSERT_EQ(sound_wav_open(wav.c_str()), 1);
        sound_volume.store(c.volume);
        sound_muted.store(c.muted);
        // Queued while the device is paused, so that it plays them without a gap.
        SDL_PauseAudioDevice(sound_device_id, 1);
        speaker_set(1193, 0x03);                   // halves of 22 samples at +-6000
        sound_produce_to((4 * 512 + 0.5) / 44.1);  // four whole buffers, within the queue's bound
        SDL_PauseAudioDevice(sound_device_id, 0);
        for (int i = 0; i < 1000 && SDL_GetQueuedAudioSize(sound_device_id) > 0; i++) SDL_Delay(10);
        EXPECT_EQ(SDL_GetQueuedAudioSize(sound_device_id), 0u) << what << ": the device took its samples";
        SDL_CloseAudioDevice(sound_device_id);
        sound_device_id = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sound_wav_close();
        if (driver.empty()) unsetenv("SDL_AUDIODRIVER");
        else setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
        sound_volume.store(100);
        sound_muted.store(0);

        auto samples = [](const std::string& path, size_t skip) {
            std::ifstream in(path, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::vector<int16_t> s(bytes.size() > skip ? (bytes.size() - skip) / 2 : 0);
            if (!s.empty()) std::memcpy(s.data(), bytes.data() + skip, s.size() * 2);
            return s;
        };
        std::vector<int16_t> made = samples(wav, 44), device = samples(raw, 0);
        ASSERT_EQ(made.size(), 4u * 512) << what;
        EXPECT_TRUE(pure_tone(made)) << what << ": the recording is unscaled";
        // The device played silence while it waited, the queue's lead of
        // silence, the four buffers, and silence again until it was closed.
        size_t first = 0;
        while (first < device.size() && device[first] == 0) first++;
        if (c.high == 0) {
            EXPECT_EQ(first, device.size()) << what << ": nothing but silence";
            continue;
        }
        ASSERT_GE(device.size(), first + made.size()) << what;
        for (size_t i = 0; i < made.size(); i++)
            ASSERT_EQ(device[first + i], made[i] > 0 ? c.high : -c.high) << what << " at sample " << i;
        for (size_t i = first + made.size(); i < device.size(); i++) ASSERT_EQ(device[i], 0) << what;
    }
    std::remove(raw.c_str());
    std::remove(wav.c_str());
    rmdir(dir);
}

}  // namespace
