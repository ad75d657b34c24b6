/* Times programs round-robin on one core: each run of one is followed by a run of the next, so
   that a load on the machine falls on all of them alike, which timing each in a block of its own
   does not; and the timer and every run are pinned to one core the process may use, so that the
   scheduler neither moves a run between cores nor overlaps it with the timer. Each runs with an
   empty environment, standard output and standard input /dev/null; each round starts one program
   further on, so that none always runs first.
   Usage: time_round_robin WARMUP ROUNDS REFERENCES PROGRAM...
   Prints "cpu N", the core used, then a line for each program in the order given: the median,
   first and third quartile of its wall times in microseconds, then for each of the first
   REFERENCES programs the median and quartiles of its time over theirs in the same round. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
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

/* Pins the process, and so every program it starts, to the last core it is allowed on; the core. */
static int pin_to_one_core(void)
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return -1;
    }
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            return sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
        }
    }
    return -1;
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

static int by_value(const void* a, const void* b)
{
    const double x = *(const double*)a;
    const double y = *(const double*)b;
    return (x > y) - (x < y);
}

/* Sorts the n values and prints their median and quartiles (interpolated), in that order. */
static void print_quartiles(double* values, long n, const char* format)
{
    qsort(values, (size_t)n, sizeof *values, by_value);
    const double quarters[] = {0.5, 0.25, 0.75};
    for (int q = 0; q < 3; ++q) {
        const double position = quarters[q] * (double)(n - 1);
        const long below = (long)position;
        const double above = below + 1 < n ? values[below + 1] : values[below];
        printf(format, values[below] + (position - (double)below) * (above - values[below]));
    }
}

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: time_round_robin WARMUP ROUNDS REFERENCES PROGRAM...\n");
        return 2;
    }
    const long warmup = strtol(argv[1], NULL, 10);
    const long rounds = strtol(argv[2], NULL, 10);
    const int references = (int)strtol(argv[3], NULL, 10);
    const int count = argc - 4;
    char** programs = argv + 4;
    /* took[i * rounds + r]: program i's wall time in round r. */
    double* took = calloc((size_t)count * (size_t)rounds, sizeof *took);
    double* column = calloc((size_t)rounds, sizeof *column);
    posix_spawn_file_actions_t actions;
    if (took == NULL || column == NULL || warmup < 0 || rounds < 1 || references < 0 || references > count ||
        posix_spawn_file_actions_init(&actions) != 0 ||
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) != 0) {
        fprintf(stderr, "time_round_robin: cannot set up the runs\n");
        return 2;
    }
    const int cpu = pin_to_one_core();
    if (cpu < 0) {
        perror("time_round_robin: cannot pin itself to one core");
        return 2;
    }
    for (long round = -warmup; round < rounds; ++round) {
        for (int k = 0; k < count; ++k) {
            const int i = (int)(((round % count) + count + k) % count);
            const double wall = run_once(programs[i], &actions);
            if (round >= 0) {
                took[i * rounds + round] = wall;
            }
        }
    }
    printf("cpu %d\n", cpu);
    for (int i = 0; i < count; ++i) {
        for (int reference = -1; reference < references; ++reference) {
            for (long r = 0; r < rounds; ++r) {
                column[r] = took[i * rounds + r] / (reference < 0 ? 1.0 : took[reference * rounds + r]);
            }
            print_quartiles(column, rounds, reference < 0 ? "%.0f " : "%.2f ");
        }
        printf("\n");
    }
    free(column);
    free(took);
    return 0;
}
