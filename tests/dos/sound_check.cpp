// sound_check: finds a speaker tone and a voice in recorded output.
//
//   sound_check FILE TONE_HZ VOICE_HEX
//
// FILE is a 16-bit mono WAV at 44100 Hz (its header is checked) or, without a
// RIFF header, raw signed 16-bit little-endian samples. The tone is the
// longest stretch of samples that are all +6000 or -6000; its frequency, from
// the first to the last rising edge, must be within 0.5 Hz of TONE_HZ. The
// voice is the bytes of VOICE_HEX (8-bit unsigned samples): their 16-bit
// values must follow each other somewhere in the output once repeats of a
// value are folded. Prints what it found; exit status 0 when both are there.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

static uint32_t le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

static int fail(const char* what) {
    std::fprintf(stderr, "sound_check: %s\n", what);
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 4) return fail("usage: sound_check FILE TONE_HZ VOICE_HEX");
    std::ifstream in(argv[1], std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t data = 0;
    if (file.compare(0, 4, "RIFF") == 0) {
        if (file.size() < 44 || file.compare(8, 8, "WAVEfmt ") != 0 || file.compare(36, 4, "data") != 0)
            return fail("not a plain WAV file");
        if (le32(file, 20) != (1u | 1u << 16) || le32(file, 24) != 44100 || le32(file, 32) != (2u | 16u << 16))
            return fail("the WAV file is not 16-bit mono PCM at 44100 Hz");
        if (le32(file, 40) != file.size() - 44 || le32(file, 4) != file.size() - 8)
            return fail("the WAV header's sizes do not match the file");
        data = 44;
    }
    std::vector<int16_t> s((file.size() - data) / 2);
    std::memcpy(s.data(), file.data() + data, s.size() * 2);

    size_t best_at = 0, best_len = 0;
    for (size_t i = 0; i < s.size();) {
        size_t j = i;
        while (j < s.size() && (s[j] == 6000 || s[j] == -6000)) j++;
        if (j - i > best_len) best_at = i, best_len = j - i;
        i = j + 1;
    }
    std::vector<size_t> edges;
    for (size_t i = best_at + 1; i < best_at + best_len; i++)
        if (s[i - 1] < 0 && s[i] > 0) edges.push_back(i);
    if (edges.size() < 3) return fail("no speaker tone");
    double hz = double(edges.size() - 1) * 44100.0 / double(edges.back() - edges.front());
    std::printf("tone %.2f Hz over %zu samples from sample %zu\n", hz, best_len, best_at);

    std::vector<int16_t> want;
    for (const char* h = argv[3]; h[0] && h[1]; h += 2) {
        char byte[3] = {h[0], h[1], 0};
        want.push_back(int16_t((int(std::strtoul(byte, nullptr, 16)) - 128) * 128));
    }
    std::vector<int16_t> folded;
    std::vector<size_t> folded_at;
    for (size_t i = 0; i < s.size(); i++)
        if (folded.empty() || folded.back() != s[i]) folded.push_back(s[i]), folded_at.push_back(i);
    size_t found = SIZE_MAX;
    for (size_t i = 0; i + want.size() <= folded.size() && found == SIZE_MAX; i++)
        if (std::equal(want.begin(), want.end(), folded.begin() + long(i))) found = folded_at[i];
    if (found == SIZE_MAX) return fail("the voice's samples are not there");
    std::printf("voice of %zu samples from sample %zu\n", want.size(), found);
    if (std::fabs(hz - std::atof(argv[2])) > 0.5) return fail("the tone has another frequency");
    return 0;
}
