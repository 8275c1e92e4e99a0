// The native side of bench/compare.sh: the algorithms of the two CPU-bound
// benchmark programs as plain C++, so that the script can check the checksum
// each emulator prints and set the emulators' times against native code.
//
//   bench_vs_dosbox sieve PASSES    bench/sieve.asm with PASSES passes
//   bench_vs_dosbox layout ROUNDS   tests/dos/game_layout.asm (VARIANT=1)
//
// Prints the line the DOS program prints (three hex words and a blank), then
// "native_cpu_seconds S guest_instructions N": the CPU time of the computation
// and the number of guest instructions the DOS program executes for it (its
// start-up and the printing left out).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bench/layout_work.h"

namespace {

constexpr int sieve_n = 8192;

struct sieve_state {
    uint16_t ck_a = 0, ck_b = 1, nprimes = 0;
    uint64_t n = 4;  // mov ds, ax / mov es, ax / cld after the segment load
    uint8_t flags[sieve_n], buf[sieve_n], buf2[sieve_n];
    uint16_t table[1024];
};

uint16_t rol16(uint16_t v, unsigned c) { return c ? uint16_t((v << c) | (v >> (16 - c))) : v; }

// The far procedure `mix` for the prime si.
void sieve_mix(sieve_state& s, uint16_t si) {
    s.nprimes++;
    uint32_t p = uint32_t(si) * 40503u;
    uint32_t sum = uint32_t(s.ck_a) + (p & 0xFFFF);
    s.ck_a = uint16_t(sum);
    s.ck_b = uint16_t(s.ck_b + (p >> 16) + (sum >> 16));
    uint16_t q = uint16_t(s.ck_a / si), r = uint16_t(s.ck_a % si);
    s.ck_b ^= r;
    s.ck_a = rol16(s.ck_a, q & 7);
    s.table[s.nprimes & 0x3FF] = q;
    s.ck_a = uint16_t(s.ck_a - (q >> 1));
    s.n += 1 + 20;  // the far call and the procedure's 20 instructions
}

void sieve_pass(sieve_state& s, uint16_t pass) {
    s.n += 1 + 6;  // far call of fill: 5 instructions with REP STOSB, RETF
    std::memset(s.flags, 1, sieve_n);
    s.flags[0] = s.flags[1] = 0;

    s.n += 2;  // call sieve, mov si,2
    for (uint16_t si = 2;; si++) {
        uint16_t sq = uint16_t(si * si);
        s.n += 4;
        if (sq >= sieve_n) {
            s.n += 1;
            break;
        }
        s.n += 2;
        if (s.flags[si]) {
            s.n += 1;
            for (uint32_t bx = sq; bx < sieve_n; bx += si) s.flags[bx] = 0, s.n += 4;
        }
        s.n += 2;
    }

    s.n += 2 + 1;  // call scan, xor si,si, ret
    for (uint16_t si = 0; si < sieve_n; si++) {
        s.n += 2 + 3;
        if (s.flags[si]) sieve_mix(s, si);
    }

    s.n += 4 + 1;  // call running_sum, three loads, ret
    uint8_t al = 0;
    uint16_t dx = s.ck_b;
    for (int si = 0; si < sieve_n; si++) {
        al = uint8_t(al + s.flags[si] + uint8_t(dx));
        s.buf[si] = al;
        dx = rol16(dx, 1);
        s.n += 7;
    }

    std::memcpy(s.buf2, s.buf, sieve_n);
    unsigned at = (pass * 2u) & (sieve_n - 2);
    s.ck_a = uint16_t(s.ck_a + (s.buf2[at] | (s.buf2[at + 1] << 8)));
    s.n += 13;
}

// The data segment of game_layout.asm: the round counter, 0x1000 words of a
// linear congruential sequence, zeros.
void layout_data(uint8_t* data) {
    std::memset(data, 0, 0x21D0);
    uint16_t x = 12345;
    for (int k = 0; k < 0x1000; k++) {
        x = uint16_t(x * 25173 + 13849);
        data[2 + 2 * k] = uint8_t(x);
        data[3 + 2 * k] = uint8_t(x >> 8);
    }
}

double cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    long count = argc == 3 ? std::strtol(argv[2], nullptr, 10) : -1;
    bool sieve = argc == 3 && std::strcmp(argv[1], "sieve") == 0;
    bool layout = argc == 3 && std::strcmp(argv[1], "layout") == 0;
    if ((!sieve && !layout) || count < 1 || count > 65535) {
        std::fprintf(stderr, "usage: bench_vs_dosbox sieve PASSES | layout ROUNDS (1 to 65535)\n");
        return 2;
    }
    uint16_t a, b, c;
    uint64_t n;
    double t = cpu_seconds();
    if (sieve) {
        static sieve_state s;
        for (long p = 0; p < count; p++) sieve_pass(s, uint16_t(p));
        a = s.ck_a, b = s.ck_b, c = s.nprimes, n = s.n;
    } else {
        static uint8_t data[0x21D0];
        layout_data(data);
        layout_checksum st{0, 1, 0, 0};
        for (long r = 0; r < count; r++) {
            uint16_t left = uint16_t(count - r);  // the program's round counter at offset 0
            data[0] = uint8_t(left);
            data[1] = uint8_t(left >> 8);
            layout_native_work(data, st);
        }
        a = st.bx, b = st.bp, c = st.di, n = st.instructions + uint64_t(count) * 4;  // push cs, call, dec, jnz
    }
    t = cpu_seconds() - t;
    std::printf("%04X %04X %04X \n", a, b, c);
    std::printf("native_cpu_seconds %.4f guest_instructions %llu\n", t, (unsigned long long)n);
    return 0;
}
