// Notices: what the program says to the player (a state saved, loaded or
// refused, a screenshot, the scale mode, the volume, a missing audio device) is printed as
// always and also shown as a small line of text over the picture, for two
// seconds from the first frame that shows it (ZYNTAR_NOTICE_MS=N: N ms). The
// host draws it over the presented picture, after the game's: it is never in
// the emulated VGA memory, in screenshots, recordings or golden runs.
#pragma once
#include <cstdint>
#include <cstdio>

// Prints "zyntar94: MESSAGE\n" on stream (flushed) and shows MESSAGE with the
// per-user folder left out of the paths in it.
void notice_print(FILE* stream, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void notice_show(const char* text);  // replaces the notice shown
// After sound_init at start-up: notices of a missing audio device (also
// printed) and of a scale mode or volume other than the default.
void notice_start_up();
// Alt+M: sound off, or on again at the volume chosen; printed and shown.
void platform_toggle_mute();
// Draws the notice over the picture while it lasts; platform_present calls it
// between copying the picture and presenting it.
void notice_draw();

// Layout, for the drawing and its tests. A notice is a box of text lines in
// the glyph cells of notice_font.h (6 x 8 font pixels each), with a margin of
// notice_pad font pixels, at the bottom left of the picture; a font pixel is
// k x k output pixels, k growing with the picture's height.
constexpr int notice_pad = 2;
constexpr int notice_cell_w = 6, notice_cell_h = 8;
constexpr int notice_max_lines = 3, notice_max_cols = 160;
constexpr uint32_t notice_backdrop = 0xFF101830, notice_ink = 0xFFFFE660;
constexpr uint32_t notice_default_ms = 2000;
// text with the prefix dir left out wherever it stands, into out.
void notice_shorten(const char* text, const char* dir, char* out, size_t size);
// Words of text in lines of at most cols characters (a word longer than a
// line is cut); the last line that fits ends in "..." when text goes on.
// Returns the number of lines.
int notice_wrap(const char* text, int cols, char lines[notice_max_lines][notice_max_cols + 1]);
int notice_scale(int picture_h);  // k: 1 up to a picture 719 pixels high, 2 from 720, 3 from 1080, ...
// Whether a notice first drawn at first_ms still shows at now_ms.
bool notice_lasts(uint64_t first_ms, uint64_t now_ms, uint32_t duration_ms);
