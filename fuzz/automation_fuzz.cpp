// The automation variables' parsers on arbitrary text: the key script (with a
// small capacity too, as a script file's room is counted), the screenshot list
// and the controller script.
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

// Runs each fuzz input as one text through three parsers in turn and aborts as soon as a count or
// an entry breaks its bounds, which the fuzzer reports as a crash.
static script_event events[script_capacity];
static shot_request shots[shot_capacity];
static pad_event pads[pad_capacity];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The fuzzer's bytes carry no terminator, so the copy gets one; an empty input becomes an
    // empty string.
    char* text = static_cast<char*>(std::malloc(size + 1));
    std::memcpy(text, data, size);
    text[size] = 0;
    int n = automation_parse_script(text, events, script_capacity);
    // This parser must stay one below its capacity, unlike the two below, which may fill theirs:
    // with room for 8, at most 7.
    if (n < 0 || n > script_capacity - 1) std::abort();
    for (int i = 0; i < n; i++)
        if (events[i].code < -1 || (events[i].down != 0 && events[i].down != 1)) std::abort();
    int small = automation_parse_script(text, events, 8);
    if (small < 0 || small > 7) std::abort();
    int ns = automation_parse_shots(text, shots, shot_capacity);
    if (ns < 0 || ns > shot_capacity) std::abort();
    for (int i = 0; i < ns; i++)
        if (std::strlen(shots[i].name) > 199) std::abort();
    const char* stop = nullptr;
    for (int32_t capacity : {pad_capacity, 3}) {
        int np = automation_parse_pad(text, pads, capacity, &stop);
        // A non-null stop must point into the text before its final zero, so an empty input must
        // leave it null.
        if (np < 0 || np > capacity || (stop && (stop < text || stop >= text + size))) std::abort();
        for (int i = 0; i < np; i++) {
            // Times may repeat but never fall.
            const pad_event& e = pads[i];
            if ((i > 0 && pads[i - 1].time > e.time) || e.value < -32768 || e.value > 32767 ||
                (!e.axis && e.value != 0 && e.value != 1))
                std::abort();
        }
    }
    std::free(text);
    return 0;
}
