// What the benchmarks that run the stand-in as zyntar94 runs it share: the
// path of their own program (each run is a child process of it) and a fresh
// folder holding the stand-in's data, as run.sh lays it out.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// The running program's path, or an empty string (with a message) when it
// cannot be found.
inline std::string bench_self(const char* bench) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fprintf(stderr, "%s: cannot find its own program\n", bench);
        return "";
    }
    self[n] = 0;
    return self;
}

// A new folder under /tmp with data/ holding the stand-in's files (from
// data_dir), or an empty string when it cannot be made.
inline std::string bench_standin_folder(const char* bench, const char* data_dir) {
    std::string tmpl = std::string("/tmp/") + bench + "_XXXXXX";
    if (!mkdtemp(tmpl.data())) return "";
    std::string setup = "mkdir -p '" + tmpl + "/data' && cp '" + data_dir + "'/* '" + tmpl + "/data/'";
    return std::system(setup.c_str()) == 0 ? tmpl : "";
}
