/* Counts the user-mode instructions a program executes from its first to its last, by
   single-stepping it under ptrace. The program runs with an empty environment and without
   address-space randomisation, so that the count is the same at every run and nothing of the
   counter's own reaches the program; its standard streams are the counter's. Linux only.
   Usage: count_instructions PROGRAM [ARGUMENT...]; prints the count on standard error. */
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
            perror("count_instructions: waitpid");
            exit(2);
        }
    }
    return status;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        perror("count_instructions: fork");
        return 2;
    }
    if (pid == 0) {
        char* no_environment[] = {NULL};
        if (ptrace(PTRACE_TRACEME, 0, NULL, NULL) != 0 || personality(ADDR_NO_RANDOMIZE) < 0) {
            perror("count_instructions: ptrace or personality");
            _exit(127);
        }
        execve(argv[1], argv + 1, no_environment);
        perror("count_instructions: execve");
        _exit(127);
    }

    /* The child stops with SIGTRAP once execve has replaced it: nothing of the program has run. */
    int status = wait_for(pid);
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGTRAP) {
        fprintf(stderr, "count_instructions: %s did not start\n", argv[1]);
        return 2;
    }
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
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}
