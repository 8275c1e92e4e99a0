// Screenshots against golden pictures, and the loudness of a recording.
//
//   golden png SHOT.bmp OUT.png              writes the screenshot as a PNG
//   golden compare SHOT.bmp GOLDEN.png DIFF.png
//       exit 0 when every pixel of the screenshot equals the golden picture's;
//       otherwise writes DIFF.png (the golden picture dimmed, differing pixels
//       in bright red), says how many pixels differ and exits 1
//   golden same A.bmp B.bmp                  exit 0 when both are equal
//   golden peak SOUND.wav                    prints the largest sample magnitude
// Exit status 2: a file could not be read or written.
#include <SDL.h>
#include <SDL_image.h>
#include <cstdio>
#include <cstring>

static SDL_Surface* load_argb(const char* path) {
    SDL_Surface* s = IMG_Load(path);
    if (!s) {
        std::fprintf(stderr, "golden: cannot read %s: %s\n", path, IMG_GetError());
        return nullptr;
    }
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    return c;
}

static uint32_t pixel(SDL_Surface* s, int x, int y) {
    return static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] | 0xFF000000u;
}

// Pixels that differ (a different size counts as all of them); with `diff`,
// draws the difference picture into it.
static long count_differences(SDL_Surface* a, SDL_Surface* b, SDL_Surface* diff) {
    if (a->w != b->w || a->h != b->h) return long(a->w) * a->h + 1;
    long n = 0;
    for (int y = 0; y < a->h; y++)
        for (int x = 0; x < a->w; x++) {
            uint32_t p = pixel(a, x, y), q = pixel(b, x, y);
            if (p != q) n++;
            if (diff) {
                uint32_t dim = 0xFF000000u | ((q >> 2) & 0x3F3F3F);
                static_cast<uint32_t*>(diff->pixels)[y * (diff->pitch / 4) + x] = p != q ? 0xFFFF2020u : dim;
            }
        }
    return n;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "png") == 0) {
        SDL_Surface* s = load_argb(argv[2]);
        if (!s) return 2;
        if (IMG_SavePNG(s, argv[3]) != 0) {
            std::fprintf(stderr, "golden: cannot write %s: %s\n", argv[3], IMG_GetError());
            return 2;
        }
        SDL_FreeSurface(s);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "same") == 0) {
        SDL_Surface* a = load_argb(argv[2]);
        SDL_Surface* b = load_argb(argv[3]);
        if (!a || !b) return 2;
        long n = count_differences(a, b, nullptr);
        if (n) std::printf("%s and %s differ in %ld pixels\n", argv[2], argv[3], n);
        return n ? 1 : 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "compare") == 0) {
        SDL_Surface* shot = load_argb(argv[2]);
        SDL_Surface* gold = load_argb(argv[3]);
        if (!shot || !gold) return 2;
        if (shot->w != gold->w || shot->h != gold->h) {
            std::printf("%s is %d x %d, the golden picture %s is %d x %d\n", argv[2], shot->w, shot->h, argv[3],
                        gold->w, gold->h);
            return 1;
        }
        SDL_Surface* diff = SDL_CreateRGBSurfaceWithFormat(0, gold->w, gold->h, 32, SDL_PIXELFORMAT_ARGB8888);
        long n = count_differences(shot, gold, diff);
        if (n == 0) return 0;
        if (IMG_SavePNG(diff, argv[4]) != 0) {
            std::fprintf(stderr, "golden: cannot write %s: %s\n", argv[4], IMG_GetError());
            return 2;
        }
        std::printf("%s differs from %s in %ld pixels: see %s\n", argv[2], argv[3], n, argv[4]);
        return 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "peak") == 0) {
        SDL_AudioSpec spec;
        Uint8* buf = nullptr;
        Uint32 len = 0;
        if (!SDL_LoadWAV(argv[2], &spec, &buf, &len) || spec.format != AUDIO_S16LSB) {
            std::fprintf(stderr, "golden: cannot read %s as 16-bit sound: %s\n", argv[2], SDL_GetError());
            return 2;
        }
        int peak = 0;
        for (Uint32 i = 0; i + 1 < len; i += 2) {
            int v = int16_t(buf[i] | buf[i + 1] << 8);
            if (v < 0) v = -v;
            if (v > peak) peak = v;
        }
        SDL_FreeWAV(buf);
        std::printf("%d\n", peak);
        return 0;
    }
    std::fprintf(stderr,
                 "usage: golden png SHOT.bmp OUT.png | compare SHOT.bmp GOLDEN.png DIFF.png | same A.bmp B.bmp | peak "
                 "SOUND.wav\n");
    return 2;
}
