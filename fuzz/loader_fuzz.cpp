// The MZ loader on arbitrary files: a damaged image is refused through fatal,
// never with a crash or a read or write outside its buffers.
#include "fuzz/machine_harness.h"
#include "translated/translated.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_machine_init();
    fuzz_machine_reset();
    // A copy of its own size, so that the sanitizer sees any read past the file.
    uint8_t* file = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    std::memcpy(file, data, size);
    int built = loader_build_process(file, uint32_t(size), "FUZZ.EXE", code_map_main);
    if (built == (machine_stop == machine_stop_fatal)) {
        std::fprintf(stderr, "the loader's result (%d) disagrees with the request pending (%d)\n", built, machine_stop);
        std::abort();
    }
    std::free(file);
    return 0;
}
