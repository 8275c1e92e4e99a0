// Where the streams of the DOS file table come from, and the table as a saved
// state holds it (see file_origin.h).
#include "dos/file_origin.h"

#include <cstdio>
#include <cstring>

#include "dos/host_files.h"

dos_file_origin dos_file_origins[dos_max_files];
char host_file_opened_path[1100];
char host_file_opened_mode[4];

void dos_file_opened(int h) {
    std::snprintf(dos_file_origins[h].path, sizeof dos_file_origins[h].path, "%s", host_file_opened_path);
    std::snprintf(dos_file_origins[h].mode, sizeof dos_file_origins[h].mode, "%s", host_file_opened_mode);
}

namespace {

// The folders a state names its open files by: the save folder (0) and the
// game's data folder (1). A file is named by its folder and its name there, so
// that a state saved on one host loads on another whose folders lie elsewhere.
constexpr uint8_t folder_count = 2, folder_none = 0xFF;
const char* folder_path(uint8_t folder) { return folder == 0 ? host_save_dir : host_data_dir; }

// The folder path lies directly in (its index), or folder_none with the whole
// path as the name.
uint8_t folder_of(const char* path, const char** name) {
    for (uint8_t d = 0; d < folder_count; d++) {
        size_t n = std::strlen(folder_path(d));
        if (n == 0 || std::strncmp(path, folder_path(d), n) != 0 || std::strpbrk(path + n, "/\\:")) continue;
        *name = path + n;
        return d;
    }
    *name = path;
    return folder_none;
}

void dos_files_save(std::vector<uint8_t>& out) {
    for (int h = 0; h < dos_max_files; h++) {
        if (!dos_handles.streams[h]) {
            out.push_back(0);
            continue;
        }
        std::fflush(dos_handles.streams[h]);  // what the program wrote is on disk when the state is read again
        const dos_file_origin& o = dos_file_origins[h];
        const char* name;
        uint8_t folder = folder_of(o.path, &name);
        uint16_t n = uint16_t(std::strlen(name));
        uint64_t pos = uint64_t(int64_t(std::ftell(dos_handles.streams[h])));
        out.push_back(1);
        out.push_back(folder);
        state_put(out, &n, sizeof n);
        state_put(out, name, n);
        state_put(out, o.mode, sizeof o.mode);
        state_put(out, &pos, sizeof pos);
    }
    state_put(out, dos_handles.dir, sizeof dos_handles.dir);
}

// The streams reopened from a saved table, where they come from and their
// directions, between its checks and its commit.
FILE* dos_files_pending[dos_max_files];
dos_file_origin dos_origins_pending[dos_max_files];
uint8_t dos_dir_pending[dos_max_files];

void dos_files_discard() {
    for (FILE*& s : dos_files_pending)
        if (s) std::fclose(s), s = nullptr;
}

// A name a state may give: a file directly in its folder.
bool name_allowed(const char* name) {
    return *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && !std::strpbrk(name, "/\\:");
}

bool mode_allowed(const char m[4]) {
    for (const char* a : {"rb", "r+b", "w+b"})
        if (std::strncmp(m, a, 4) == 0) return true;
    return false;
}

int damaged(char* msg, size_t msg_size) {
    dos_files_discard();
    std::snprintf(msg, msg_size, "its file table is damaged");
    return state_refused;
}

int dos_files_prepare(const uint8_t* data, uint32_t size, char* msg, size_t msg_size) {
    dos_files_discard();
    state_reader r{data, size};
    for (int h = 0; h < dos_max_files; h++) {
        uint8_t open = uint8_t(r.num(1));
        if (!r.ok || open > 1 || (open && h < 5)) return damaged(msg, msg_size);
        dos_file_origin& o = dos_origins_pending[h];
        o = {};
        if (!open) continue;
        uint8_t folder = uint8_t(r.num(1));
        uint16_t n = uint16_t(r.num(2));
        char name[sizeof o.path] = {};
        if (!r.ok || n >= sizeof name || !r.take(name, n) || !r.take(o.mode, sizeof o.mode))
            return damaged(msg, msg_size);
        o.mode[3] = 0;
        int64_t pos = int64_t(r.num(8));
        if (!r.ok || pos < 0 || !mode_allowed(o.mode)) return damaged(msg, msg_size);
        if (folder >= folder_count || !name_allowed(name)) {
            dos_files_discard();
            std::snprintf(msg, msg_size, "the file %s, open when it was saved, lies outside the game's folders", name);
            return state_refused;
        }
        int len = std::snprintf(o.path, sizeof o.path, "%s%s", folder_path(folder), name);
        if (len < 0 || size_t(len) >= sizeof o.path) return damaged(msg, msg_size);
        const char* mode = o.mode[0] == 'w' ? "r+b" : o.mode;
        dos_files_pending[h] = std::fopen(o.path, mode);
        if (!dos_files_pending[h] || std::fseek(dos_files_pending[h], long(pos), SEEK_SET) != 0) {
            dos_files_discard();
            std::snprintf(msg, msg_size, "the file %s, open when it was saved, is gone", o.path);
            return state_refused;
        }
    }
    if (!r.take(dos_dir_pending, sizeof dos_dir_pending) || r.left != 0) return damaged(msg, msg_size);
    return state_prepared;
}

void dos_files_commit() {
    dos_close_all();
    for (int h = 0; h < dos_max_files; h++) {
        dos_handles.streams[h] = dos_files_pending[h];
        dos_files_pending[h] = nullptr;
        dos_file_origins[h] = dos_origins_pending[h];
        dos_handles.dir[h] = dos_dir_pending[h];
    }
}

}  // namespace

// Room for every handle open with the longest path it can hold.
constexpr size_t dos_open_file_room =
    1 + 1 + 2 + (sizeof(dos_file_origin::path) - 1) + sizeof(dos_file_origin::mode) + 8;
const state_owned dos_files_state = {dos_files_save, dos_files_prepare, dos_files_commit, dos_files_discard,
                                     uint32_t(dos_max_files* dos_open_file_room + sizeof dos_handles.dir)};
