// Shared set-up for the tests of the PC services: a fresh machine, temporary
// data and save directories, and small helpers to place names and read files.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/machine.h"
#include "pc/run.h"
#include "pc/state.h"
#include "dos/bios.h"
#include "dos/dos.h"
#include "dos/host_files.h"
#include "dos/interrupts.h"
#include "dos/ports.h"
#include "dos/timing.h"
#include "platform/platform.h"

namespace services_test {

namespace fs = std::filesystem;

inline void write_host_file(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string read_host_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Copies a NUL-terminated string into emulated memory at seg:off.
inline void put_asciiz(uint16_t seg, uint16_t off, const char* s) {
    for (size_t i = 0;; i++) {
        wb(seg, uint16_t(off + i), uint8_t(s[i]));
        if (!s[i]) break;
    }
}

// The PC as the BIOS leaves it, with a stack and data segments of the test's own.
inline void reset_machine() {
    machine_reset();
    R.ss = 0x2000;
    R.sp = 0xFFFE;
    R.ds = R.es = 0x3000;
}

inline void close_all_files() {
    for (auto& f : dos_handles.streams)
        if (f) {
            std::fclose(f);
            f = nullptr;
        }
}

// A machine with empty temporary data and save directories (and a file beside
// them that no DOS name may reach).
struct with_dirs : ::testing::Test {
    fs::path root, data, save;
    void SetUp() override {
        char tmpl[] = "/tmp/zyntar_services_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        data = root / "data";
        save = root / "save";
        fs::create_directories(data);
        fs::create_directories(save);
        write_host_file(root / "outside.txt", "keep");
        std::snprintf(host_data_dir, sizeof host_data_dir, "%s/", data.c_str());
        std::snprintf(host_save_dir, sizeof host_save_dir, "%s/", save.c_str());
        reset_machine();
        close_all_files();
    }
    void TearDown() override {
        close_all_files();
        EXPECT_EQ(read_host_file(root / "outside.txt"), "keep");
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    size_t entries(const fs::path& dir) {
        return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
};

}  // namespace services_test
