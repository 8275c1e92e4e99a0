// Costs of a saved state: building the image, saving it to a file (temporary
// file and rename) and loading it back (read, checks, commit). The machine is
// the one the BIOS leaves, with a voice of one second playing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/machine.h"
#include "pc/state.h"
#include "pc/state_file.h"
#include "sound/sound.h"

static std::string bench_path() {
    char tmpl[] = "/tmp/zyntar_bench_state_XXXXXX";
    char* dir = mkdtemp(tmpl);
    return std::string(dir ? dir : "/tmp") + "/slot0.state";
}

static void prepare() {
    machine_reset();
    voice.samples = static_cast<int16_t*>(std::calloc(sound_rate, 2));
    voice.len = sound_rate;
}

static void BM_state_image(benchmark::State& state) {
    prepare();
    std::vector<uint8_t> image;
    for (auto _ : state) state_write_image(image);
    state.counters["bytes"] = double(image.size());
}
BENCHMARK(BM_state_image)->Unit(benchmark::kMillisecond);

static void BM_state_save(benchmark::State& state) {
    prepare();
    std::string path = bench_path();
    char msg[1600];
    for (auto _ : state)
        if (!state_save(path.c_str(), msg, sizeof msg)) state.SkipWithError(msg);
}
BENCHMARK(BM_state_save)->Unit(benchmark::kMillisecond);

static void BM_state_load(benchmark::State& state) {
    prepare();
    std::string path = bench_path();
    char msg[1600];
    if (!state_save(path.c_str(), msg, sizeof msg)) state.SkipWithError(msg);
    for (auto _ : state)
        if (!state_load(path.c_str(), msg, sizeof msg)) state.SkipWithError(msg);
}
BENCHMARK(BM_state_load)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
