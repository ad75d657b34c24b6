/* The floor under every measurement: a program that writes the same bytes and exits, two system
   calls and nothing else (no C library, no start-up code), so that what it costs is what the
   kernel's start and end of a process cost. Linux on x86-64 or AArch64; built with -nostdlib.
   The bytes come from the benchmark script, as SAMPLE_LINES. */
static const char record[] = SAMPLE_LINES;

void _start(void)
{
    const long length = (long)sizeof record - 1;
#if defined(__x86_64__)
    long written;
    __asm__ volatile("syscall"
                     : "=a"(written)
                     : "a"(1L), "D"(1L), "S"(record), "d"(length)
                     : "rcx", "r11", "memory");
    __asm__ volatile("syscall" : : "a"(60L), "D"((long)(written != length)) : "rcx", "r11", "memory");
#elif defined(__aarch64__)
    register long x0 __asm__("x0") = 1;
    register const char* x1 __asm__("x1") = record;
    register long x2 __asm__("x2") = length;
    register long x8 __asm__("x8") = 64; /* write */
    __asm__ volatile("svc 0" : "+r"(x0) : "r"(x1), "r"(x2), "r"(x8) : "memory");
    x0 = x0 != length;
    x8 = 93; /* exit */
    __asm__ volatile("svc 0" : : "r"(x0), "r"(x8) : "memory");
#else
#error "write_only.c is written for x86-64 and AArch64 Linux"
#endif
    __builtin_unreachable();
}
