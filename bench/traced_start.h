/* The start the benchmark's two tracers share: the program forked, traced, and stopped once
   execve has replaced it, before any of its instructions has run. It gets an empty environment
   and no address-space randomisation, so that nothing of the tracer's own reaches it and its
   pages do not move from run to run; its standard streams are the tracer's. Linux only. */
#ifndef TRACED_START_H
#define TRACED_START_H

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

/* The tracer's name, for its messages. */
static const char* tracer = "tracer";

static int wait_for(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            fprintf(stderr, "%s: waitpid: %s\n", tracer, strerror(errno));
            exit(2);
        }
    }
    return status;
}

/* argv[0] started so; its pid, or -1 once the reason is said. */
static pid_t start_traced(char** argv)
{
    const pid_t pid = fork();
    if (pid < 0) {
        fprintf(stderr, "%s: fork: %s\n", tracer, strerror(errno));
        return -1;
    }
    if (pid == 0) {
        char* no_environment[] = {NULL};
        if (ptrace(PTRACE_TRACEME, 0, NULL, NULL) != 0 || personality(ADDR_NO_RANDOMIZE) < 0) {
            fprintf(stderr, "%s: ptrace or personality: %s\n", tracer, strerror(errno));
            _exit(127);
        }
        execve(argv[0], argv, no_environment);
        fprintf(stderr, "%s: execve %s: %s\n", tracer, argv[0], strerror(errno));
        _exit(127);
    }
    const int status = wait_for(pid);
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGTRAP) {
        fprintf(stderr, "%s: %s did not start\n", tracer, argv[0]);
        return -1;
    }
    return pid;
}

/* The program's end as a shell gives it: its exit status, or 128 and the signal that ended it. */
static int ended_with(int status)
{
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

#endif
