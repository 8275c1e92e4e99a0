// keys.ini on arbitrary bytes: every line is applied or reported, never more.
// The file is written anew for each input; afterwards the tables are cleared
// so that one input does not carry into the next.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static char path[] = "/tmp/zyntar_keys_fuzz_XXXXXX";
    static int fd = mkstemp(path);
    if (fd < 0) std::abort();
    static int removed_at_exit = std::atexit([] { unlink(path); });
    (void)removed_at_exit;
    FILE* f = std::fopen(path, "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    input_load_keys(path);
    platform_pump_reset();
    return 0;
}
