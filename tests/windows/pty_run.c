/* Runs a program on a pseudo-terminal of 80 x 25, as a console program runs
 * from a terminal (Wine then gives it a console), and waits for it to end.
 *
 *   pty_run SECONDS OUTPUT PROGRAM [ARGS...]
 *
 * Everything the terminal shows goes to OUTPUT. The exit status is the
 * program's; 124 when it has not ended after SECONDS (it is then killed),
 * 125 when it could not be run. */
#define _GNU_SOURCE
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Copies what waits on the terminal to out; 0 once it is closed. */
static int drain(int master, FILE* out, int wait_ms) {
    struct pollfd p = {master, POLLIN, 0};
    while (poll(&p, 1, wait_ms) > 0) {
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return 0; /* EIO: every process on the terminal has closed it */
        fwrite(buf, 1, (size_t)n, out);
    }
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: pty_run SECONDS OUTPUT PROGRAM [ARGS...]\n");
        return 125;
    }
    int seconds = atoi(argv[1]);
    FILE* out = fopen(argv[2], "wb");
    if (!out) {
        perror(argv[2]);
        return 125;
    }
    struct winsize ws = {25, 80, 0, 0};
    int master;
    pid_t pid = forkpty(&master, NULL, NULL, &ws);
    if (pid < 0) {
        perror("forkpty");
        return 125;
    }
    if (pid == 0) {
        execvp(argv[3], argv + 3);
        _exit(125);
    }
    time_t end = time(NULL) + seconds;
    int status, open = 1;
    for (;;) {
        if (open) open = drain(master, out, 200);
        else usleep(200000);
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (time(NULL) > end) {
            fprintf(stderr, "pty_run: %s has not ended after %d s\n", argv[3], seconds);
            kill(pid, SIGKILL);
            waitpid(pid, NULL, 0);
            fclose(out);
            return 124;
        }
    }
    if (open) drain(master, out, 100);
    fclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
