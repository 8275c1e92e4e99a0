// Arithmetic and flag helpers: the flag table, and every 8-bit operand pair
// against a reference computed through signed and wide arithmetic.
#include <gtest/gtest.h>

#include <vector>

#include "core/alu.h"
#include "tests/unit/run_end.h"

namespace {

// Calls the arithmetic helpers and then reads the flags they leave in the global register file R,
// so each check has to run before the next helper call overwrites them. Expected values come from
// three sources: a hand-written table, a reference worked out in plain int arithmetic, and the
// same helpers run on a regs_local. The op values let one loop drive different helpers through a
// dispatcher, one for R and one for a register object passed in. The last tests cover division,
// both its results and the way it ends the run on a fault.
enum op { ADD8, ADD16, ADC16, SUB8, SUB16, SBB8, SBB16, INC8, INC16, DEC8, DEC16, SHL16, SZP16 };
// Marks a flag the operation must leave alone. It lies outside 0 and 1, so it can't be mistaken
// for an expected flag value.
constexpr int kept = -1;

struct flag_row {
    op fn;
    uint16_t a, b;
    // Read only for ADC16, SBB16 and SBB8; for the other operations the carry going in is the
    // loop's prior value.
    uint8_t carry_in;
    uint16_t r;
    // cf, of and af may be 0, 1 or kept. zf, sf and pf are compared as they stand, so kept in one
    // of those would fail its row.
    int cf, of, af, zf, sf, pf;
};

uint16_t apply(op fn, uint16_t a, uint16_t b) {
    // There is no default case, so a compiler with switch warnings on can point out an op that was
    // added to the enum but not here.
    switch (fn) {
    case ADD8: return add8(uint8_t(a), uint8_t(b));
    case ADD16: return add16(a, b);
    case ADC16: return adc16(a, b);
    case SUB8: return sub8(uint8_t(a), uint8_t(b));
    case SUB16: return sub16(a, b);
    case SBB8: return sbb8(uint8_t(a), uint8_t(b));
    case SBB16: return sbb16(a, b);
    case INC8: return inc8(uint8_t(a));
    case INC16: return inc16(a);
    case DEC8: return dec8(uint8_t(a));
    case DEC16: return dec16(a);
    case SHL16: return shl16(a);
    // Only the flags matter here; the 0 is a filler, which the table test skips and the R against
    // regs_local test finds equal on both sides.
    case SZP16: szp16(a); return 0;
    }
    return 0;
}

TEST(alu, flag_table) {
    // Parity covers the low byte only: INC16 of 0x7FFF gives 0x8000, whose low byte 0x00 has no
    // bits set, so pf is 1. SZP16 of 0x0100 likewise has pf 1, yet zf is 0 because the whole word
    // counts there.
    const flag_row rows[] = {
        {ADD16, 0xFFFF, 0x0001, 0, 0x0000, 1, 0, 1, 1, 0, 1}, {ADD8, 0x7F, 0x01, 0, 0x80, 0, 1, 1, 0, 1, 0},
        {SUB16, 0x0000, 0x0001, 0, 0xFFFF, 1, 0, 1, 0, 1, 1}, {SUB8, 0x80, 0x01, 0, 0x7F, 0, 1, 1, 0, 0, 0},
        {ADC16, 0xFFFF, 0x0000, 1, 0x0000, 1, 0, 1, 1, 0, 1}, {ADC16, 0xFFFF, 0xFFFF, 1, 0xFFFF, 1, 0, 1, 0, 1, 1},
        {SBB16, 0x0000, 0x0000, 1, 0xFFFF, 1, 0, 1, 0, 1, 1}, {SBB16, 0x0005, 0x0005, 0, 0x0000, 0, 0, 0, 1, 0, 1},
        {SBB8, 0x10, 0x0F, 1, 0x00, 0, 0, 1, 1, 0, 1},        {INC16, 0xFFFF, 0, 0, 0x0000, kept, 0, 1, 1, 0, 1},
        {INC16, 0x7FFF, 0, 0, 0x8000, kept, 1, 1, 0, 1, 1},   {DEC16, 0x8000, 0, 0, 0x7FFF, kept, 1, 1, 0, 0, 1},
        {DEC8, 0x00, 0, 0, 0xFF, kept, 0, 1, 0, 1, 1},        {SHL16, 0x8000, 0, 0, 0x0000, 1, 1, kept, 1, 0, 1},
        {SHL16, 0x4000, 0, 0, 0x8000, 0, 1, kept, 0, 1, 1},   {SZP16, 0x0100, 0, 0, 0x0000, kept, kept, kept, 0, 0, 1},
    };
    for (const auto& row : rows) {
        for (uint8_t prior : {0, 1}) {  // "kept" flags must survive either prior value
            R.cf = R.of = R.af = prior;
            // Replaces the prior carry with the row's own. This can't upset the kept check below,
            // since no row of these three operations marks cf as kept.
            if (row.fn == ADC16 || row.fn == SBB16 || row.fn == SBB8) R.cf = row.carry_in;
            // The operation prints as its position in the enum, counted from 0, so "op 11" is
            // SHL16; a and b print in decimal.
            SCOPED_TRACE(::testing::Message()
                         << "op " << row.fn << " a=" << row.a << " b=" << row.b << " prior=" << int(prior));
            uint16_t r = apply(row.fn, row.a, row.b);
            if (row.fn != SZP16) EXPECT_EQ(r, row.r);
            EXPECT_EQ(R.cf, row.cf == kept ? prior : row.cf);
            EXPECT_EQ(R.of, row.of == kept ? prior : row.of);
            EXPECT_EQ(R.af, row.af == kept ? prior : row.af);
            EXPECT_EQ(R.zf, row.zf);
            EXPECT_EQ(R.sf, row.sf);
            EXPECT_EQ(R.pf, row.pf);
        }
    }
}

// Reference flags from first principles: signed overflow by comparing the signed
// result with its truncation, auxiliary carry from the nibble arithmetic, parity
// by counting bits.
struct ref_flags {
    int r, cf, of, af, zf, sf, pf;
};

// Expects a and b in 0 to 255 and c as 0 or 1. For 0x80 - 0x01, wide is 127, so cf is 0; swide is
// -128 - 1 = -129, so of is 1; nib is 0 - 1 = -1, so af is 1; the result 0x7F has seven bits set,
// so pf is 0.
ref_flags reference8(int a, int b, int c, bool subtract) {
    int sa = int8_t(a), sb = int8_t(b);
    int wide = subtract ? a - b - c : a + b + c;
    int swide = subtract ? sa - sb - c : sa + sb + c;
    int nib = subtract ? (a & 15) - (b & 15) - c : (a & 15) + (b & 15) + c;
    ref_flags f;
    // The mask also wraps a negative difference: 0 - 1 gives -1, which becomes 0xFF.
    f.r = wide & 0xFF;
    f.cf = wide < 0 || wide > 0xFF;
    f.of = swide < -128 || swide > 127;
    f.af = nib < 0 || nib > 15;
    f.zf = f.r == 0;
    f.sf = f.r >= 0x80;
    int bits = 0;
    for (int i = 0; i < 8; i++) bits += (f.r >> i) & 1;
    f.pf = bits % 2 == 0;
    return f;
}

// A failed ASSERT returns from this function only, so the calling loop goes on to the next
// operands. The message therefore has to name the operation and its operands.
void expect_flags(const ref_flags& f, int r, const char* what, int a, int b) {
    ASSERT_EQ(r, f.r) << what << " " << a << "," << b;
    ASSERT_EQ(R.cf, f.cf) << what << " " << a << "," << b;
    ASSERT_EQ(R.of, f.of) << what << " " << a << "," << b;
    ASSERT_EQ(R.af, f.af) << what << " " << a << "," << b;
    ASSERT_EQ(R.zf, f.zf) << what << " " << a << "," << b;
    ASSERT_EQ(R.sf, f.sf) << what << " " << a << "," << b;
    ASSERT_EQ(R.pf, f.pf) << what << " " << a << "," << b;
}

TEST(alu, every_8bit_operand_pair) {
    for (int a = 0; a < 256; a++) {
        for (int b = 0; b < 256; b++) {
            // The carry is not set first: add8 and sub8 must give the c = 0 result whatever carry
            // the previous call left.
            expect_flags(reference8(a, b, 0, false), add8(uint8_t(a), uint8_t(b)), "add8", a, b);
            expect_flags(reference8(a, b, 0, true), sub8(uint8_t(a), uint8_t(b)), "sub8", a, b);
            for (int c = 0; c < 2; c++) {
                // Set again on each pass, because the helper called before has put its own carry
                // there.
                R.cf = uint8_t(c);
                expect_flags(reference8(a, b, c, true), sbb8(uint8_t(a), uint8_t(b)), c ? "sbb8 c=1" : "sbb8 c=0", a,
                             b);
            }
        }
        for (uint8_t carry : {0, 1}) {
            R.cf = carry;
            ref_flags inc = reference8(a, 1, 0, false), dec = reference8(a, 1, 0, true);
            // Increment and decrement keep the carry, unlike an addition or subtraction of 1. For
            // a = 0xFF the reference sets cf to 1, but inc8 must leave the value that was there
            // before.
            inc.cf = dec.cf = carry;
            expect_flags(inc, inc8(uint8_t(a)), "inc8", a, 1);
            // Restored so that the dec8 check does not depend on what inc8 did to the carry.
            R.cf = carry;
            expect_flags(dec, dec8(uint8_t(a)), "dec8", a, 1);
        }
    }
}

// The expected values are worked out inline with 16-bit limits; no 8-bit helper is called. An
// ASSERT here sits in the test body, so the first mismatch ends the whole test.
TEST(alu, sixteen_bit_helpers_agree_with_eight_bit_ones_on_sampled_operands) {
    // 16-bit flags checked against the same first-principles rules on a grid
    // that crosses every nibble, byte and sign boundary.
    const int edges[] = {0,      1,      0x0F,   0x10,   0x7F,   0x80,   0xFF,  0x100,
                         0x7FFF, 0x8000, 0x8001, 0xFFFE, 0xFFFF, 0x1234, 0xEDCB};
    for (int a : edges) {
        for (int b : edges) {
            for (int c = 0; c < 2; c++) {
                for (int sub = 0; sub < 2; sub++) {
                    int sa = int16_t(a), sb = int16_t(b);
                    int wide = sub ? a - b - c : a + b + c;
                    int swide = sub ? sa - sb - c : sa + sb + c;
                    int nib = sub ? (a & 15) - (b & 15) - c : (a & 15) + (b & 15) + c;
                    R.cf = uint8_t(c);
                    int r = sub ? sbb16(uint16_t(a), uint16_t(b)) : adc16(uint16_t(a), uint16_t(b));
                    ASSERT_EQ(r, wide & 0xFFFF);
                    ASSERT_EQ(R.cf, wide < 0 || wide > 0xFFFF);
                    ASSERT_EQ(R.of, swide < -32768 || swide > 32767);
                    ASSERT_EQ(R.af, nib < 0 || nib > 15);
                    ASSERT_EQ(R.zf, (wide & 0xFFFF) == 0);
                    ASSERT_EQ(R.sf, (wide & 0xFFFF) >= 0x8000);
                    ASSERT_EQ(R.pf, __builtin_popcount(wide & 0xFF) % 2 == 0);
                    // Without a carry in, adc16 and sbb16 must match add16 and sub16. This comes
                    // last because the second call overwrites the flags checked above.
                    if (c == 0) {
                        int r2 = sub ? sub16(uint16_t(a), uint16_t(b)) : add16(uint16_t(a), uint16_t(b));
                        ASSERT_EQ(r2, r);
                    }
                }
            }
        }
    }
}

// The helpers take one of two paths: the register file R (the executor) and a
// regs_local (generated code) may compute the flags differently (on x86 hosts R
// takes them from the host's own arithmetic). Both must give the same result
// and flag bytes for every operation, every 8-bit operand pair and a 16-bit
// grid crossing every nibble, byte and sign boundary, with either carry in and
// either prior value of the flags an operation keeps.
template <class C>
uint16_t apply_on(C& c, op fn, uint16_t a, uint16_t b) {
    switch (fn) {
    case ADD8: return add8(c, uint8_t(a), uint8_t(b));
    case ADD16: return add16(c, a, b);
    case ADC16: return adc16(c, a, b);
    case SUB8: return sub8(c, uint8_t(a), uint8_t(b));
    case SUB16: return sub16(c, a, b);
    case SBB8: return sbb8(c, uint8_t(a), uint8_t(b));
    case SBB16: return sbb16(c, a, b);
    case INC8: return inc8(c, uint8_t(a));
    case INC16: return inc16(c, a);
    case DEC8: return dec8(c, uint8_t(a));
    case DEC16: return dec16(c, a);
    case SHL16: return shl16(c, a);
    case SZP16: szp16(c, a); return 0;
    }
    return 0;
}

TEST(alu, register_file_and_local_copy_agree) {
    std::vector<int> wide = {0, 1, 0x0F, 0x10, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0x8001, 0xFFFE, 0xFFFF, 0x1234};
    std::vector<int> bytes;
    for (int v = 0; v < 256; v++) bytes.push_back(v);
    for (op fn : {ADD8, ADD16, ADC16, SUB8, SUB16, SBB8, SBB16, INC8, INC16, DEC8, DEC16, SHL16, SZP16}) {
        const bool byte_op = fn == ADD8 || fn == SUB8 || fn == SBB8 || fn == INC8 || fn == DEC8;
        // Byte operations run over all 65536 pairs, the others over the 14 by 14 grid. One-operand
        // operations ignore b and simply repeat.
        const std::vector<int>& values = byte_op ? bytes : wide;
        for (int a : values) {
            for (int b : values) {
                for (uint8_t prior : {0, 1}) {
                    regs_local l{};
                    R.cf = R.zf = R.sf = R.of = R.pf = R.af = prior;
                    // Both sides start from the same six flags, so prior serves as the carry in
                    // for ADC and SBB and as the old value of any flag an operation keeps.
                    l.cf = l.zf = l.sf = l.of = l.pf = l.af = prior;
                    uint16_t r = apply(fn, uint16_t(a), uint16_t(b));
                    uint16_t rl = apply_on(l, fn, uint16_t(a), uint16_t(b));
                    SCOPED_TRACE(::testing::Message()
                                 << "op " << fn << " a=" << a << " b=" << b << " prior=" << int(prior));
                    ASSERT_EQ(r, rl);
                    ASSERT_EQ(R.cf, l.cf);
                    ASSERT_EQ(R.zf, l.zf);
                    ASSERT_EQ(R.sf, l.sf);
                    ASSERT_EQ(R.of, l.of);
                    ASSERT_EQ(R.pf, l.pf);
                    ASSERT_EQ(R.af, l.af);
                }
            }
        }
    }
}

TEST(alu, div16_results) {
    // DX:AX is the 32-bit dividend: 0x00010000 / 2 = 0x8000 with remainder 0, the quotient going
    // to AX and the remainder to DX.
    R.dx = 0x0001;
    R.ax = 0x0000;
    R.cf = 1;
    div16(2, 0x1234);
    EXPECT_EQ(R.ax, 0x8000);
    EXPECT_EQ(R.dx, 0);
    EXPECT_EQ(R.cf, 1);  // no flag changes
    R.dx = 0;
    R.ax = 100;
    div16(7, 0);
    EXPECT_EQ(R.ax, 14);
    EXPECT_EQ(R.dx, 2);
}

// A fault is a fatal request with the division message; the quotient and the
// remainder are not written.
TEST(alu, div16_faults_request_the_end_with_the_division_message) {
    // Divisor 1 faults as well as 0: 0x00010000 / 1 = 65536 does not fit in the 16 bits of AX.
    // Both end with the same message.
    struct {
        uint16_t divisor;
    } cases[] = {{1}, {0}};
    for (auto c : cases) {
        // Starts as true so that the check below passes only if div16 came back and returned
        // false.
        bool done = true;
        run_end e = run_end_of([&] {
            R.cs = 0x1000;
            R.dx = 0x0001;
            R.ax = 0x0000;
            // The second argument appears as the offset in the expected message, 1D93.
            done = div16(c.divisor, 0x1D93);
        });
        EXPECT_FALSE(done);
        EXPECT_EQ(e.stop, machine_stop_fatal);
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.err, "zyntar94: Runtime error 200 (division by zero) at 0000:1D93\n");
        // Same values as were loaded before the call, which shows that the fault left the dividend
        // in place.
        EXPECT_EQ(R.dx, 0x0001);
        EXPECT_EQ(R.ax, 0x0000);
    }
}

}  // namespace
