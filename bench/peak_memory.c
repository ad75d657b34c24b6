/* Measures a program's peak resident memory as the kernel keeps it, VmHWM of /proc/PID/status,
   read at the program's exit. A zombie's status has no memory lines left, so the program runs
   under ptrace, which stops it once it has begun to exit and before its memory is released.
   The figure is the program's own: unlike the rusage of a wait (ru_maxrss, /usr/bin/time's %M),
   it counts nothing of the forked measurer before the program replaced it. The program starts
   as traced_start.h starts it, without the randomisation that moves its pages by a few from run
   to run. Linux only.
   Usage: peak_memory PROGRAM [ARGUMENT...]; prints VmHWM in KiB on standard error. */
#define _GNU_SOURCE
#include <stdio.h>

#include "traced_start.h"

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
    tracer = "peak_memory";
    /* From its first instruction it runs freely, to the stop at its exit, where its memory is
       still its own. */
    const pid_t pid = start_traced(argv + 1);
    if (pid < 0) {
        return 2;
    }
    if (ptrace(PTRACE_SETOPTIONS, pid, NULL, (void*)(long)PTRACE_O_TRACEEXIT) != 0) {
        perror("peak_memory: ptrace");
        return 2;
    }
    int status = 0;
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
    return ended_with(status);
}
