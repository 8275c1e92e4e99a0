// x86step: runs one instruction per JSON line of standard input and writes the
// resulting state as one JSON line (format in the usage text below).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/x86step/step.h"

// Turns JSON lines into single-step tests and prints their results. For each line that is not
// blank, main has parse_line fill a step_state through a json_reader, passes it to step_run, and
// lets write_result build the output line. The reader works directly on the line buffer and
// reports failure by returning false, with the message kept in error. A malformed line is reported
// and skipped without stopping the run. The state, result and strings are reused from line to
// line, so parse_fields resets its outputs first.
static const char usage[] =
    "usage: x86step < tests.jsonl > results.jsonl\n"
    "input line:  {\"name\": any, \"regs\": "
    "{\"ax\",\"bx\",\"cx\",\"dx\",\"si\",\"di\",\"bp\",\"sp\",\"cs\",\"ds\",\"es\",\n"
    "              \"ss\",\"ip\",\"flags\"}, \"ram\": [[linear, byte], ...]}\n"
    "output line: {\"name\": same, \"regs\": {...}, \"ram\": [[linear, byte], ...],\n"
    "              \"exit\": \"ok\"|\"divide\"|\"unsupported\"|\"bad_target\", \"text\": \"...\"}\n";

namespace {

// A reader for the fixed shape of an input line. Any JSON value is accepted for
// "name" (copied through as written) and for keys it does not know (skipped).
struct json_reader {
    // Cursor into the caller's buffer, which must outlive the reader. Reads are bounded by end,
    // not by a terminating zero.
    const char* p;
    const char* end;
    const char* error = nullptr;

    void ws() {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) p++;
    }
    bool fail(const char* what) {
        // The first message wins, so an outer method that also calls fail cannot replace the one
        // set deeper down.
        if (!error) error = what;
        return false;
    }
    bool expect(char c) {
        ws();
        if (p < end && *p == c) {
            p++;
            return true;
        }
        return fail(c == ':'   ? "':' expected"
                    : c == '[' ? "'[' expected"
                    : c == '{' ? "'{' expected"
                               : "',' or bracket expected");
    }
    // Skips blanks but leaves the character itself unread; a caller that wants to consume it
    // advances p.
    bool peek(char c) {
        ws();
        return p < end && *p == c;
    }
    // Passing nullptr for out skips the string without storing it.
    bool string(std::string* out) {
        if (!expect('"')) return fail("string expected");
        if (out) out->clear();
        while (p < end && *p != '"') {
            // The backslash is dropped and the next character kept literally, so an escaped quote
            // does not end the string and \n yields the letter n.
            if (*p == '\\') {
                if (++p >= end) break;
            }
            if (out) out->push_back(*p);
            p++;
        }
        if (p >= end) return fail("unterminated string");
        p++;
        return true;
    }
    // A non-negative decimal integer (the only numbers of the format).
    bool number(long long& v) {
        ws();
        const char* s = p;
        // The loop stops taking digits once v reaches 2^40, long before a long long could
        // overflow. Range limits are left to the callers: 65536 succeeds here and is refused as a
        // register value. A minus sign is no digit, so it fails as a missing number.
        v = 0;
        while (p < end && *p >= '0' && *p <= '9' && v < (1LL << 40)) v = v * 10 + (*p++ - '0');
        if (p == s) return fail("number expected");
        return true;
    }
    // The characters of a string without escapes, for keys.
    bool key(const char*& b, size_t& n) {
        if (!expect('"')) return fail("string expected");
        // The result points into the line and has no terminating zero, so it must be used together
        // with n.
        b = p;
        while (p < end && *p != '"' && *p != '\\') p++;
        if (p >= end || *p != '"') return fail("unexpected key");
        n = size_t(p - b);
        p++;
        return true;
    }
    // Consumes exactly one value, calling itself for each element of an array or object.
    bool skip_value() {
        ws();
        if (p >= end) return fail("value expected");
        if (*p == '"') return string(nullptr);
        if (*p == '{' || *p == '[') {
            char close = *p == '{' ? '}' : ']';
            p++;
            if (peek(close)) {
                p++;
                return true;
            }
            for (;;) {
                // Object members need a key and colon before the value; array elements go straight
                // to skip_value.
                if (close == '}' && !(string(nullptr) && expect(':'))) return false;
                if (!skip_value()) return false;
                if (peek(',')) {
                    p++;
                    continue;
                }
                return expect(close);
            }
        }
        // Numbers, true, false and null are taken as one run of characters; their spelling is not
        // checked.
        const char* s = p;
        while (p < end && (std::isalnum(static_cast<unsigned char>(*p)) || *p == '-' || *p == '+' || *p == '.')) p++;
        return p > s || fail("value expected");
    }
};

bool parse_fields(json_reader& j, std::string& name, step_state& st) {
    st.addr.clear();
    st.val.clear();
    for (int k = 0; k < step_nregs; k++) st.regs[k] = 0;
    // Without a name key the output still gets a valid JSON value.
    name = "null";
    std::string key;
    if (!j.expect('{')) return false;
    if (j.peek('}')) return true;
    for (;;) {
        if (!j.string(&key) || !j.expect(':')) return false;
        if (key == "name") {
            j.ws();
            const char* s = j.p;
            if (!j.skip_value()) return false;
            // Copies the raw text, including any quotes and escapes, so write_result can emit it
            // again without escaping.
            name.assign(s, size_t(j.p - s));
        } else if (key == "regs") {
            if (!j.expect('{')) return false;
            if (!j.peek('}')) {
                for (;;) {
                    const char* r;
                    size_t rn;
                    long long v;
                    if (!j.key(r, rn) || !j.expect(':') || !j.number(v)) return false;
                    int k = 0;
                    // The length is compared first because r is not terminated; it also keeps a
                    // prefix such as "s" from matching "si". The index found is the step_reg
                    // position.
                    while (k < step_nregs &&
                           !(std::strlen(step_reg_names[k]) == rn && std::memcmp(r, step_reg_names[k], rn) == 0))
                        k++;
                    // Unlike an unknown key at the top level, an unknown register rejects the
                    // line.
                    if (k == step_nregs) return j.fail("unknown register");
                    if (v < 0 || v > 0xFFFF) return j.fail("register value out of range");
                    // Registers not given stay 0, and a repeated one keeps its last value.
                    st.regs[k] = uint16_t(v);
                    if (!j.peek(',')) break;
                    j.p++;
                }
            }
            if (!j.expect('}')) return false;
        } else if (key == "ram") {
            if (!j.expect('[')) return false;
            if (!j.peek(']')) {
                for (;;) {
                    long long a, b;
                    if (!j.expect('[') || !j.number(a) || !j.expect(',') || !j.number(b) || !j.expect(']'))
                        return false;
                    if (a < 0 || a > 0x10FFFF) return j.fail("address out of range");
                    if (b < 0 || b > 0xFF) return j.fail("byte out of range");
                    // Both vectors grow together, since step_run indexes val by the positions in
                    // addr.
                    st.addr.push_back(uint32_t(a));
                    st.val.push_back(uint8_t(b));
                    if (!j.peek(',')) break;
                    j.p++;
                }
            }
            if (!j.expect(']')) return false;
        } else if (!j.skip_value()) {
            return false;
        }
        if (j.peek(',')) {
            j.p++;
            continue;
        }
        return j.expect('}');
    }
}

// Reads one input line; on failure *why says what is wrong with it.
bool parse_line(const char* line, size_t len, std::string& name, step_state& st, const char** why) {
    json_reader j{line, line + len};
    bool ok = parse_fields(j, name, st);
    *why = j.error ? j.error : "malformed line";
    return ok;
}

void append_num(std::string& s, unsigned v) {
    char b[12];
    int n = 0;
    do {
        // Digits are produced lowest first, so they fill the buffer from its end. For 305, the 5
        // goes to b[11], 0 to b[10] and 3 to b[9], and the append starts at b + 9. Testing v after
        // the body makes zero print as one digit.
        b[sizeof b - 1 - n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    s.append(b + sizeof b - n, size_t(n));
}

void write_result(std::string& s, const std::string& name, const step_result& r) {
    s += "{\"name\": ";
    s += name;
    s += ", \"regs\": {";
    for (int k = 0; k < step_nregs; k++) {
        if (k) s += ", ";
        s += '"';
        s += step_reg_names[k];
        s += "\": ";
        append_num(s, r.state.regs[k]);
    }
    s += "}, \"ram\": [";
    for (size_t k = 0; k < r.state.addr.size(); k++) {
        if (k) s += ", ";
        s += '[';
        append_num(s, r.state.addr[k]);
        s += ", ";
        append_num(s, r.state.val[k]);
        s += ']';
    }
    s += "], \"exit\": \"";
    // The exit code is used as an index, so step_exit_names must keep the order of step_exit.
    s += step_exit_names[r.exit];
    s += "\", \"text\": \"";
    for (const char* c = r.text; *c; c++) {
        if (*c == '"' || *c == '\\') s += '\\';
        // Control characters are left out, as JSON does not allow them raw inside a string.
        if (static_cast<unsigned char>(*c) < 0x20) continue;
        s += *c;
    }
    s += "\"}\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        std::fputs(usage,
                   argc == 2 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help")) ? stdout : stderr);
        return argc == 2 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help")) ? 0 : 2;
    }
    // getline allocates this buffer and enlarges it as needed; it is reused for each line and
    // freed once after the loop.
    char* line = nullptr;
    size_t cap = 0;
    ssize_t n;
    long lineno = 0;
    int status = 0;
    std::string name, out;
    step_state in;
    step_result res;
    while ((n = getline(&line, &cap, stdin)) >= 0) {
        // Blank lines count too, so the number in a message matches the position in the input.
        lineno++;
        size_t len = size_t(n);
        while (len && (line[len - 1] == '\n' || line[len - 1] == '\r')) len--;
        size_t k = 0;
        while (k < len && (line[k] == ' ' || line[k] == '\t')) k++;
        if (k == len) continue;
        const char* why;
        if (!parse_line(line, len, name, in, &why)) {
            std::fprintf(stderr, "x86step: line %ld: %s; line skipped\n", lineno, why);
            // Later lines still run, but the exit status remembers that one was skipped.
            status = 1;
            continue;
        }
        step_run(in, res);
        out.clear();
        write_result(out, name, res);
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    std::free(line);
    return status;
}
