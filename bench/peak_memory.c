/* Measures a program's peak resident memory as the kernel keeps it, VmHWM of /proc/PID/status,
   read at the program's exit. A zombie's status has no memory lines left, so the program runs
   under ptrace, which stops it once it has begun to exit and before its memory is released.
   The figure is the program's own: unlike the rusage of a wait (ru_maxrss, /usr/bin/time's %M),
   it counts nothing of the forked measurer before the program replaced it. The program runs
   with an empty environment and without address-space randomisation, which moves its pages by
   a few from run to run, and with the measurer's standard streams. Linux only.
   Usage: peak_memory PROGRAM [ARGUMENT...]; prints VmHWM in KiB on standard error. */
#define _GNU_SOURCE
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

static int wait_for(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            perror("peak_memory: waitpid");
            exit(2);
        }
    }
    return status;
}

/* VmHWM of the process, in KiB; -1 if its status has none. */
static long high_water_kib(pid_t pid)
{
    char path[64];
    char line[256];
    long kib = -1;
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* status = fopen(path, "r");
    if (status == NULL) {
        return -1;
    }
    while (fgets(line, sizeof line, status) != NULL) {
        if (sscanf(line, "VmHWM: %ld kB", &kib) == 1) {
            break;
        }
    }
    fclose(status);
    return kib;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        perror("peak_memory: fork");
        return 2;
    }
    if (pid == 0) {
        char* no_environment[] = {NULL};
        if (ptrace(PTRACE_TRACEME, 0, NULL, NULL) != 0 || personality(ADDR_NO_RANDOMIZE) < 0) {
            perror("peak_memory: ptrace or personality");
            _exit(127);
        }
        execve(argv[1], argv + 1, no_environment);
        perror("peak_memory: execve");
        _exit(127);
    }

    /* The child stops with SIGTRAP once execve has replaced it; from there it runs freely, to
       the stop at its exit, where its memory is still its own. */
    int status = wait_for(pid);
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGTRAP ||
        ptrace(PTRACE_SETOPTIONS, pid, NULL, (void*)(long)PTRACE_O_TRACEEXIT) != 0) {
        fprintf(stderr, "peak_memory: %s did not start\n", argv[1]);
        return 2;
    }
    long kib = -1;
    int pending_signal = 0;
    while (1) {
        if (ptrace(PTRACE_CONT, pid, NULL, (void*)(long)pending_signal) != 0) {
            perror("peak_memory: ptrace");
            return 2;
        }
        status = wait_for(pid);
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            break;
        }
        pending_signal = 0;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            kib = high_water_kib(pid);
        } else {
            pending_signal = WSTOPSIG(status); /* a signal the program gets is handed on to it */
        }
    }
    if (kib < 0) {
        fprintf(stderr, "peak_memory: no VmHWM read at the exit of %s\n", argv[1]);
        return 2;
    }
    fprintf(stderr, "%ld\n", kib);
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}
