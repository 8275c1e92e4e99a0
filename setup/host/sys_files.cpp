// DOS-style file calls on POSIX files, shared by the terminal build and the
// tests. Names are taken relative to the current directory, as under DOS.
#include "../sys.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Windows (the console build) opens files in text mode unless told: the
// records and texts are read byte for byte, as under DOS.
#ifndef O_BINARY
#define O_BINARY 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

namespace {

// DOS error code for the errno of a failed call.
int dos_error()
{
    switch (errno) {
    case ENOENT: return -2;
    case ENOTDIR: return -3;
    case EMFILE:
    case ENFILE: return -4;
    case EBADF: return -6;
    default: return -5; // access denied: read-only, a directory, ...
    }
}

int checked_open(const char *name, int flags)
{
    int fd = open(name, flags | O_CLOEXEC | O_BINARY, 0666);
    if (fd < 0)
        return dos_error();
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        return -5;
    }
    return fd;
}

} // namespace

int sys_open(const char *name, int mode)
{
    return checked_open(name, mode == sys_open_read ? O_RDONLY : O_RDWR);
}

int sys_create(const char *name)
{
    return checked_open(name, O_RDWR | O_CREAT | O_TRUNC);
}

int sys_read(int handle, void *buffer, uint16_t count)
{
    ssize_t n;
    do
        n = read(handle, buffer, count);
    while (n < 0 && errno == EINTR);
    return n < 0 ? dos_error() : (int)n;
}

int sys_write(int handle, const void *buffer, uint16_t count)
{
    size_t done = 0;
    while (done < count) {
        ssize_t n = write(handle, (const char *)buffer + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != ENOSPC && errno != EFBIG)
            return dos_error();
        if (n <= 0)
            break; // a full disk writes short, as under DOS
        done += (size_t)n;
    }
    return (int)done;
}

int sys_close(int handle)
{
    return close(handle) == 0 ? 0 : dos_error();
}
