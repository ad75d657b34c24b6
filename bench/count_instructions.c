/* Counts the user-mode instructions a program executes from its first to its last, by
   single-stepping it under ptrace, started as traced_start.h starts it, so that the count is
   the same at every run. Linux only.
   Usage: count_instructions PROGRAM [ARGUMENT...]; prints the count on standard error. */
#define _GNU_SOURCE
#include <stdio.h>

#include "traced_start.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    tracer = "count_instructions";
    const pid_t pid = start_traced(argv + 1);
    if (pid < 0) {
        return 2;
    }
    int status = 0;
    unsigned long long steps = 0;
    int pending_signal = 0;
    while (1) {
        if (ptrace(PTRACE_SINGLESTEP, pid, NULL, (void*)(long)pending_signal) != 0) {
            perror("count_instructions: ptrace");
            return 2;
        }
        status = wait_for(pid);
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            ++steps; /* the last instruction: the call that ended the program */
            break;
        }
        /* A stop for a signal the program gets (SIGPIPE, say) is no step: the signal is handed
           on to the program with the next one. */
        pending_signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
        steps += pending_signal == 0 ? 1 : 0;
    }
    fprintf(stderr, "%llu\n", steps);
    return ended_with(status);
}
