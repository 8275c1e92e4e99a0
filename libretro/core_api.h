// The functions of a libretro core, looked up in a core loaded with dlopen
// (LoadLibrary on Windows): what our own front ends (the tests' and
// bench_libretro) call. Not part of the core.
#pragma once
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#include <libretro.h>

#include <cstdio>
#include <type_traits>

struct libretro_core {
    void* lib;
    unsigned (*api_version)();
    void (*set_environment)(retro_environment_t);
    void (*set_video_refresh)(retro_video_refresh_t);
    void (*set_audio_sample)(retro_audio_sample_t);
    void (*set_audio_sample_batch)(retro_audio_sample_batch_t);
    void (*set_input_poll)(retro_input_poll_t);
    void (*set_input_state)(retro_input_state_t);
    void (*get_system_info)(retro_system_info*);
    void (*get_system_av_info)(retro_system_av_info*);
    void (*init)();
    void (*deinit)();
    bool (*load_game)(const retro_game_info*);
    void (*unload_game)();
    void (*run)();
    size_t (*serialize_size)();
    bool (*serialize)(void*, size_t);
    bool (*unserialize)(const void*, size_t);
    void* (*get_memory_data)(unsigned);
    size_t (*get_memory_size)(unsigned);
};

// Loads the core at path and looks up every function above; false (with a
// line on standard error) when the file or a function is missing.
inline bool libretro_core_open(libretro_core& c, const char* path) {
#ifdef _WIN32
    HMODULE module = LoadLibraryA(path);
    c.lib = reinterpret_cast<void*>(module);
    if (!c.lib) {
        std::fprintf(stderr, "cannot load the core %s: error %lu\n", path, GetLastError());
        return false;
    }
    auto symbol = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); };
#else
    c.lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!c.lib) {
        std::fprintf(stderr, "cannot load the core %s: %s\n", path, dlerror());
        return false;
    }
    auto symbol = [&](const char* name) { return dlsym(c.lib, name); };
#endif
    bool ok = true;
    auto bind = [&](auto& f, const char* name) {
        f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(symbol(name));
        if (!f) std::fprintf(stderr, "the core %s has no %s\n", path, name);
        ok &= f != nullptr;
    };
    bind(c.api_version, "retro_api_version");
    bind(c.set_environment, "retro_set_environment");
    bind(c.set_video_refresh, "retro_set_video_refresh");
    bind(c.set_audio_sample, "retro_set_audio_sample");
    bind(c.set_audio_sample_batch, "retro_set_audio_sample_batch");
    bind(c.set_input_poll, "retro_set_input_poll");
    bind(c.set_input_state, "retro_set_input_state");
    bind(c.get_system_info, "retro_get_system_info");
    bind(c.get_system_av_info, "retro_get_system_av_info");
    bind(c.init, "retro_init");
    bind(c.deinit, "retro_deinit");
    bind(c.load_game, "retro_load_game");
    bind(c.unload_game, "retro_unload_game");
    bind(c.run, "retro_run");
    bind(c.serialize_size, "retro_serialize_size");
    bind(c.serialize, "retro_serialize");
    bind(c.unserialize, "retro_unserialize");
    bind(c.get_memory_data, "retro_get_memory_data");
    bind(c.get_memory_size, "retro_get_memory_size");
    return ok;
}
