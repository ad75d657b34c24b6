/* Times programs round-robin: each run of one is followed by a run of the next, so that a load
   on the machine falls on all of them alike, which timing each in a block of its own does not.
   Each runs with an empty environment, standard output and standard input /dev/null.
   Usage: time_round_robin WARMUP ROUNDS PROGRAM...; prints each program's mean wall time in
   microseconds, one line each, in the order given. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_us(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

/* One run of the program; its wall time in microseconds. */
static double run_once(const char* program, const posix_spawn_file_actions_t* actions)
{
    char* const argv[] = {(char*)program, NULL};
    char* const envp[] = {NULL};
    const double start = now_us();
    pid_t pid;
    int status;
    int error = posix_spawn(&pid, program, actions, NULL, argv, envp);
    if (error != 0) {
        fprintf(stderr, "time_round_robin: cannot run %s: error %d\n", program, error);
        exit(2);
    }
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            perror("time_round_robin: waitpid");
            exit(2);
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "time_round_robin: %s did not exit with status 0\n", program);
        exit(1);
    }
    return now_us() - start;
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: time_round_robin WARMUP ROUNDS PROGRAM...\n");
        return 2;
    }
    const long warmup = strtol(argv[1], NULL, 10);
    const long rounds = strtol(argv[2], NULL, 10);
    const int count = argc - 3;
    double* total = calloc((size_t)count, sizeof *total);
    posix_spawn_file_actions_t actions;
    if (total == NULL || rounds < 1 || posix_spawn_file_actions_init(&actions) != 0 ||
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) != 0) {
        fprintf(stderr, "time_round_robin: cannot set up the runs\n");
        return 2;
    }
    for (long round = -warmup; round < rounds; ++round) {
        for (int i = 0; i < count; ++i) {
            const double took = run_once(argv[i + 3], &actions);
            if (round >= 0) {
                total[i] += took;
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        printf("%.0f\n", total[i] / (double)rounds);
    }
    free(total);
    return 0;
}
