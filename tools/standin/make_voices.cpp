// Synthesises the stand-in game's sound effects as Creative Voice files: a
// header, one block of 8-bit unsigned mono samples, a terminator. Everything is
// computed here (sweeps and a fixed noise sequence), so every build writes the
// same bytes.
//
//   make_voices OUTDIR      writes OUTDIR/zshot.voc, zboom.voc, zdie.voc
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

static const int voice_rate_tc = 165;  // time constant: 1000000 / (256 - 165) = 10989 Hz
static const double voice_rate = 1000000.0 / (256 - voice_rate_tc);

static uint32_t noise_state = 0x1994;
static double noise() {
    noise_state = noise_state * 1103515245u + 12345u;
    return double((noise_state >> 16) & 0x7FFF) / 16383.5 - 1.0;
}

// A falling square-ish sweep from f0 to f1 Hz with a fading envelope.
static void sweep(std::vector<uint8_t>& out, double secs, double f0, double f1, double noise_mix) {
    int n = int(secs * voice_rate);
    double phase = 0;
    for (int i = 0; i < n; i++) {
        double t = double(i) / n;
        double f = f0 + (f1 - f0) * t;
        phase += f / voice_rate;
        double tone = std::sin(2 * M_PI * phase) > 0 ? 1.0 : -1.0;
        double v = (tone * (1 - noise_mix) + noise() * noise_mix) * (1 - t) * (1 - t);
        out.push_back(uint8_t(128 + int(std::lround(v * 110))));
    }
}

static bool write_voc(const char* dir, const char* name, const std::vector<uint8_t>& s) {
    char path[1024];
    std::snprintf(path, sizeof path, "%s/%s", dir, name);
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "make_voices: cannot write %s\n", path);
        return false;
    }
    static const char magic[] = "Creative Voice File\x1A";
    std::fwrite(magic, 1, 20, f);
    const uint8_t rest[6] = {0x1A, 0x00, 0x0A, 0x01, 0x29, 0x11};  // data offset, version, check
    std::fwrite(rest, 1, 6, f);
    uint32_t len = uint32_t(s.size()) + 2;
    const uint8_t block[6] = {1, uint8_t(len), uint8_t(len >> 8), uint8_t(len >> 16), uint8_t(voice_rate_tc), 0};
    std::fwrite(block, 1, 6, f);
    std::fwrite(s.data(), 1, s.size(), f);
    std::fputc(0, f);
    return std::fclose(f) == 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_voices OUTDIR\n");
        return 2;
    }
    std::vector<uint8_t> shot, boom, die;
    sweep(shot, 0.12, 1800, 500, 0.1);
    sweep(boom, 0.35, 220, 60, 0.8);
    sweep(die, 0.8, 500, 40, 0.6);
    bool ok = write_voc(argv[1], "zshot.voc", shot) && write_voc(argv[1], "zboom.voc", boom) &&
              write_voc(argv[1], "zdie.voc", die);
    return ok ? 0 : 1;
}
