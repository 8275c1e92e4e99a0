// The MZ loader on arbitrary files: a damaged image ends through fatal (here a
// jump back), never with a crash or a read or write outside its buffers.
#include "fuzz/machine_harness.h"
#include "translated/translated.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_machine_init();
    fuzz_machine_reset();
    // A copy of its own size, so that the sanitizer sees any read past the file.
    uint8_t* file = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    std::memcpy(file, data, size);
    if (setjmp(fuzz_exit_jump) == 0) loader_build_process(file, uint32_t(size), "FUZZ.EXE", code_map_main);
    std::free(file);
    return 0;
}
