// Costs of the sound paths: one 512-sample callback buffer (silence, a tone,
// a voice, both), the start of a voice of about a second (the block walk and
// the exchange), and a second of production by the clock.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/machine.h"
#include "sound/sound.h"

// A voice that never ends while measured: 2^20 samples at 11025 Hz, wound back
// before it could run out.
static void long_voice() {
    static int16_t samples[1 << 20];
    voice.samples = samples;
    voice.len = 1 << 20;
    voice.pos = 0;
    voice.rate = 11025;
    voice.done.store(0);
}

static void BM_callback_512(benchmark::State& state) {
    sound_reset();
    int what = int(state.range(0));  // bit 0 tone, bit 1 voice
    if (what & 1) speaker_set(1193, 0x03);
    if (what & 2) long_voice();
    alignas(int16_t) uint8_t buf[2 * sound_buffer_samples];
    for (auto _ : state) {
        sound_callback(nullptr, buf, sizeof buf);
        if (voice.pos > (1 << 19)) voice.pos = 0;
        benchmark::DoNotOptimize(buf);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * sound_buffer_samples);
    voice.samples = nullptr;
    sound_reset();
}
BENCHMARK(BM_callback_512)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->ArgNames({"tone1_voice2"});

// Function 6 on one type 1 block of 11025 samples behind a file header.
static void BM_voice_start_11025(benchmark::State& state) {
    sound_reset();
    std::memset(M, 0, mem_size);
    uint8_t* v = M + 0x40000;
    std::memcpy(v, "Creative Voice File\x1A\x1A\x00", 22);
    uint32_t len = 2 + 11025;
    uint8_t* b = v + 0x1A;
    b[0] = 1;
    b[1] = uint8_t(len);
    b[2] = uint8_t(len >> 8);
    b[3] = uint8_t(len >> 16);
    b[4] = 0xA6;
    for (uint32_t i = 0; i < 11025; i++) b[6 + i] = uint8_t(i * 13);
    for (auto _ : state) {
        R.es = 0x4000;
        R.di = 0;
        R.bx = 6;
        ctvoice_call();
        benchmark::DoNotOptimize(voice.samples);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * voice.len);
    sound_reset();
}
BENCHMARK(BM_voice_start_11025);

// One second of tone and voice made by the clock, as polls every 0.025 ms
// (1000 poll points under the virtual clock) make it.
static void BM_clock_one_second(benchmark::State& state) {
    sound_reset();
    sound_device_id = 0;
    sound_by_clock = 1;
    speaker_set(1193, 0x03);
    long_voice();
    double ms = 0;
    for (auto _ : state) {
        for (int i = 0; i < 40000; i++) sound_produce_to(ms += 0.025);
        voice.pos = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * sound_rate);
    voice.samples = nullptr;
    sound_reset();
}
BENCHMARK(BM_clock_one_second);

BENCHMARK_MAIN();
