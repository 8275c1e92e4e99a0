// What a test sees of the end of a run: the request left pending (a fatal
// error, the program's exit), its status, and what went to standard error.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/machine.h"

struct run_end {
    int32_t stop;
    int32_t status;
    std::string err;
};

// Runs f with no request pending and gives back what it left; the request is
// taken back afterwards, so the next test starts on a running machine.
template <class F>
run_end run_end_of(F f) {
    machine_stop = machine_stop_none;
    machine_status = 0;
    ::testing::internal::CaptureStderr();
    f();
    run_end e{machine_stop, machine_status, ::testing::internal::GetCapturedStderr()};
    machine_stop = machine_stop_none;
    machine_status = 0;
    return e;
}
