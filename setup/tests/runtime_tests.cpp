// The run-time's text-file rules, read the way the viewer reads: a line,
// then the end-of-text test.
#include "rt.h"
#include "session.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Pins how the run-time splits a text file into lines. Each case writes its content to a temporary
// file, reads it back through read_like_viewer and compares the lines; a last test covers a file
// that does not exist.
struct text_case {
    const char *what;
    std::string content;
    std::vector<std::string> lines;
};

std::vector<std::string> read_like_viewer(const char *name, int limit)
{
    std::vector<std::string> lines;
    char line[rt_line_max];
    rt_text_open(name);
    // The end test comes after the read, so even an empty file gives one empty line. The limit
    // ends the loop when the end is never reported.
    do {
        unsigned n = rt_text_read_line(line);
        // Built from the returned length, so NUL bytes inside a line survive.
        lines.emplace_back(line, n);
    } while (!rt_text_eof() && (int)lines.size() < limit);
    rt_text_close();
    return lines;
}

class text_file : public testing::TestWithParam<text_case> {};

TEST_P(text_file, lines)
{
    const text_case &c = GetParam();
    std::string dir = make_session_dir({{"t.txt", c.content}});
    std::string path = dir + "/t.txt";
    std::vector<std::string> lines = read_like_viewer(path.c_str(), 100);
    remove_dir(dir);
    EXPECT_EQ(lines, c.lines);
}

std::string repeat(char c, size_t n)
{
    return std::string(n, c);
}

// With 127 letters the CR is byte 128 and the LF byte 129, so the pair straddles a 128-byte
// boundary. The Ctrl+Z literals are split because a following c or a would be read as part of the
// hex escape.
INSTANTIATE_TEST_SUITE_P(
    rules, text_file,
    testing::Values(
        text_case{"crlf", "a\r\nb\r\n", {"a", "b"}},
        text_case{"no_final_line_end", "a\r\nb", {"a", "b"}},
        text_case{"lone_lf_stays_in_line", "a\nb\r\n", {"a\nb"}},
        text_case{"cr_without_lf", "a\r\r\nb", {"a", "", "b"}},
        text_case{"empty_last_line", "a\r\n\r\n", {"a", ""}},
        text_case{"ctrl_z_ends_text",
                  "a\r\nb\x1a"
                  "c\r\nd\r\n",
                  {"a", "b"}},
        text_case{"ctrl_z_at_start",
                  "\x1a"
                  "abc",
                  {""}},
        text_case{"empty_file", "", {""}},
        text_case{"long_line_cut_at_255", repeat('x', 300) + "\r\nz", {repeat('x', 255), "z"}},
        text_case{"line_end_across_buffer", repeat('a', 127) + "\r\nb", {repeat('a', 127), "b"}},
        text_case{"nul_bytes_kept", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}}),
    [](const testing::TestParamInfo<text_case> &info) { return std::string(info.param.what); });

// A file that cannot be opened gives empty lines and never ends.
TEST(text_file_missing, endless_empty_lines)
{
    // The limit of 25 is what stops this read.
    std::vector<std::string> lines = read_like_viewer("/nonexistent/readm.txt", 25);
    EXPECT_EQ(lines, std::vector<std::string>(25, ""));
}

} // namespace
