// Where the streams of the DOS file table come from (see file_origin.h).
#include "dos/file_origin.h"

#include <cstdio>

dos_file_origin dos_file_origins[dos_max_files];
char platform_opened_path[1100];
char platform_opened_mode[4];

void dos_file_opened(int h) {
    std::snprintf(dos_file_origins[h].path, sizeof dos_file_origins[h].path, "%s", platform_opened_path);
    std::snprintf(dos_file_origins[h].mode, sizeof dos_file_origins[h].mode, "%s", platform_opened_mode);
}
