// Notices drawn by the host over the presented picture (see notice.h).
#include "platform/notice.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "dos/host_files.h"
#include "platform/notice_font.h"
#include "platform/platform.h"
#include "sound/sound.h"

namespace {

// At 160 columns and 3 lines the box is 963 x 27 font pixels. notice_pixels and the texture both
// have this fixed size, so a layout must stay within notice_max_cols and notice_max_lines.
constexpr int box_w_max = notice_pad * 2 + notice_cell_w * notice_max_cols - 1;
constexpr int box_h_max = notice_pad * 2 + notice_cell_h * notice_max_lines - 1;

char notice_text[512];        // the notice shown; empty: none
// In SDL ticks; means nothing until notice_drawn is set.
uint64_t notice_first_ms;     // when it was first drawn
bool notice_drawn;            // drawn at least once
uint32_t notice_duration_ms;  // 0 until read from ZYNTAR_NOTICE_MS
SDL_Texture* notice_tex;      // the box, drawn once per text and width
uint32_t notice_pixels[box_w_max * box_h_max];
int notice_laid_cols, notice_box_w, notice_box_h;  // the layout in notice_tex; cols 0: none yet

// The box of text lines into notice_pixels, one pixel a font pixel.
void notice_paint(char lines[notice_max_lines][notice_max_cols + 1], int count, int cols) {
    // The box width is also the row stride of notice_pixels: rows are packed to the current box,
    // not to box_w_max.
    notice_box_w = notice_pad * 2 + notice_cell_w * cols - 1;
    notice_box_h = notice_pad * 2 + notice_cell_h * count - 1;
    for (int i = 0; i < notice_box_w * notice_box_h; i++) notice_pixels[i] = notice_backdrop;
    for (int line = 0; line < count; line++)
        for (int col = 0; lines[line][col]; col++) {
            // Through unsigned char, a byte above 127 stays positive; one outside the font becomes
            // '?', so a UTF-8 character shows as one '?' per byte.
            int c = static_cast<unsigned char>(lines[line][col]) - notice_font_first;
            if (c < 0 || c >= notice_font_count) c = '?' - notice_font_first;
            for (int y = 0; y < notice_glyph_h; y++)
                for (int x = 0; x < notice_glyph_w; x++)
                    if (notice_font[c][y] >> (notice_glyph_w - 1 - x) & 1)
                        notice_pixels[(notice_pad + line * notice_cell_h + y) * notice_box_w + notice_pad +
                                      col * notice_cell_w + x] = notice_ink;
        }
}

// 0 marks the variable as unread, so ZYNTAR_NOTICE_MS unset, empty, not a number or 0 gives
// notice_default_ms.
uint32_t duration_ms() {
    if (!notice_duration_ms) {
        const char* s = std::getenv("ZYNTAR_NOTICE_MS");
        unsigned long ms = s && *s ? std::strtoul(s, nullptr, 10) : 0;
        notice_duration_ms = ms ? uint32_t(ms) : notice_default_ms;
    }
    return notice_duration_ms;
}

}  // namespace

// Tries dir at each position and copies one character where it does not match. size must be at
// least 1 for the closing zero; longer text is cut.
void notice_shorten(const char* text, const char* dir, char* out, size_t size) {
    size_t n = 0, dir_len = std::strlen(dir);
    while (*text && n + 1 < size) {
        // An empty dir would match everywhere and move text on by nothing, without end.
        if (dir_len && std::strncmp(text, dir, dir_len) == 0) {
            text += dir_len;
            continue;
        }
        out[n++] = *text++;
    }
    out[n] = 0;
}

// Fills each line greedily, word by word; runs of blanks become one. cols must be at least 1, or a
// cut word would never advance p. Blank text gives 0 lines.
int notice_wrap(const char* text, int cols, char lines[notice_max_lines][notice_max_cols + 1]) {
    if (cols > notice_max_cols) cols = notice_max_cols;
    int count = 0;
    const char* p = text;
    while (*p == ' ') p++;
    while (*p && count < notice_max_lines) {
        char* line = lines[count++];
        int len = 0;
        while (*p) {
            const char* end = p;
            while (*end && *end != ' ') end++;
            int word = int(end - p);
            // The blank before the word counts: with cols 10 and "hello" placed, room is 4, so
            // "world" goes to the next line.
            int room = cols - len - (len ? 1 : 0);
            if (word > room) {
                if (len) break;  // the word starts the next line
                // The rest stays at p for the next line: 12 letters at cols 5 come out as 5, 5 and
                // 2.
                word = room;     // longer than a line: cut
                end = p + word;
            }
            if (len) line[len++] = ' ';
            std::memcpy(line + len, p, size_t(word));
            len += word;
            p = end;
            while (*p == ' ') p++;
        }
        line[len] = 0;
    }
    // Text is left only when all the lines were used, so count - 1 is a valid index here.
    if (*p) {  // more than fits: the last line ends in "..."
        char* last = lines[count - 1];
        int len = int(std::strlen(last));
        // With cols 10, a last line of 9 characters is cut to 7 before the dots.
        if (len > cols - 3) len = cols - 3 > 0 ? cols - 3 : 0;
        std::memcpy(last + len, "...", 4);
    }
    return count;
}

// The division alone gives 0 below 360 pixels, and notice_draw divides by the result.
int notice_scale(int picture_h) { return picture_h >= 720 ? picture_h / 360 : 1; }

// First drawn at 5000 with duration 2000, it shows at 6999 and is gone at 7000.
bool notice_lasts(uint64_t first_ms, uint64_t now_ms, uint32_t duration) { return now_ms - first_ms < duration; }

// Only stores the text: clearing notice_drawn restarts the clock at the next notice_draw, and zero
// columns force a new layout there.
void notice_show(const char* text) {
    std::snprintf(notice_text, sizeof notice_text, "%s", text);
    notice_drawn = false;
    notice_laid_cols = 0;
}

void notice_print(FILE* stream, const char* fmt, ...) {
    char msg[1600], shown[1600];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    // The stream gets the full paths; only the shown copy is shortened.
    std::fprintf(stream, "zyntar94: %s\n", msg);
    std::fflush(stream);
    notice_shorten(msg, host_save_dir, shown, sizeof shown);
    notice_show(shown);
}

void platform_toggle_mute() {
    // sound_volume is left alone, so turning the sound on again needs no saved volume.
    int muted = !sound_muted.load();
    sound_muted.store(muted);
    if (muted) notice_print(stdout, "sound off (Alt+M: on again)");
    else notice_print(stdout, "sound on, volume %d%%", sound_volume.load());
}

void notice_start_up() {
    // Indexed by platform_scale, so the order must follow the scale_ enum.
    static const char scale_names[][8] = {"nearest", "sharp", "integer"};
    // The sound layer has printed the line with the audio library's reason.
    if (!sound_device_id) notice_show("no audio device: playing without sound");
    else if (platform_scale != scale_nearest || sound_volume.load() != 100) {
        char text[64];
        // Stays 0 when only the volume is told, which leaves out the comma: "volume 50%", but
        // "scale mode: sharp, volume 50%".
        int n = 0;
        if (platform_scale != scale_nearest)
            n = std::snprintf(text, sizeof text, "scale mode: %s", scale_names[platform_scale]);
        if (sound_volume.load() != 100)
            std::snprintf(text + n, sizeof text - size_t(n), "%svolume %d%%", n ? ", " : "", sound_volume.load());
        notice_show(text);
    }
}

void notice_draw() {
    if (!ren || !notice_text[0]) return;
    uint64_t now = SDL_GetTicks64();
    if (!notice_drawn) {
        notice_drawn = true;
        notice_first_ms = now;
    }
    if (!notice_lasts(notice_first_ms, now, duration_ms())) {
        // Later frames then return at the first test.
        notice_text[0] = 0;
        return;
    }
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(ren, &out_w, &out_h);
    scale_layout l;
    platform_scale_layout(platform_scale, out_w, out_h, &l);
    // An output of 960 x 720 gives k 2 and (480 - 8 - 4 + 1) / 6 = 78 columns.
    int k = notice_scale(l.h);
    // Within the picture, a margin of the box's own padding from its edges.
    int cols = (l.w / k - 4 * notice_pad - 2 * notice_pad + 1) / notice_cell_w;
    if (cols < 1) return;
    if (cols > notice_max_cols) cols = notice_max_cols;
    // Made once at the largest size and kept; each layout rewrites only its top left part.
    if (!notice_tex) {
        notice_tex =
            SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, box_w_max, box_h_max);
        if (!notice_tex) return;
        SDL_SetTextureScaleMode(notice_tex, SDL_ScaleModeNearest);
    }
    // A new text or another column count needs a repaint; a mere move or change of k is met by dst
    // below.
    if (cols != notice_laid_cols) {
        char lines[notice_max_lines][notice_max_cols + 1];
        int count = notice_wrap(notice_text, cols, lines);
        int used = 0;
        for (int i = 0; i < count; i++) {
            int len = int(std::strlen(lines[i]));
            if (len > used) used = len;
        }
        // Blank text has no lines; the box still gets one column.
        notice_paint(lines, count, used ? used : 1);
        SDL_Rect area{0, 0, notice_box_w, notice_box_h};
        SDL_UpdateTexture(notice_tex, &area, notice_pixels, notice_box_w * 4);
        notice_laid_cols = cols;
    }
    SDL_Rect src{0, 0, notice_box_w, notice_box_h};
    // At 960 x 720 a one-line box, 11 font pixels high, starts at x 8, y 690 and ends 8 pixels
    // above the bottom.
    SDL_Rect dst{l.x + 2 * notice_pad * k, l.y + l.h - (2 * notice_pad + notice_box_h) * k, notice_box_w * k,
                 notice_box_h * k};
    // In output pixels, whatever logical size the picture was drawn at.
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(ren, &lw, &lh);
    // Nearest mode draws at a logical 320 x 240, which would scale dst again. It must be put back
    // afterwards, or the next frame's picture would fill the whole window instead of the 4:3 area.
    if (lw) SDL_RenderSetLogicalSize(ren, 0, 0);
    SDL_RenderCopy(ren, notice_tex, &src, &dst);
    if (lw) SDL_RenderSetLogicalSize(ren, lw, lh);
}
