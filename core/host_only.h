// Writable objects of a layer's library that are not state of the emulated PC
// (a cache, a handle, a hook, a statistic), each group with the reason. Every
// layer keeps its own list next to its code: cpu_host_only (core/), the
// register's state_host_only (pc/state.cpp) and platform_host_only
// (platform/). The state register's test reads each library's symbols and
// finds every writable object either in the register or on its own layer's
// list.
#pragma once

struct host_only_object {
    const char* names;  // separated by blanks; a name ending in '*' stands for every name starting with the rest
    const char* reason;
};

extern const host_only_object cpu_host_only[];
extern const int cpu_host_only_count;
