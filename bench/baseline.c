/* The reference for the benchmark: a plain C program that writes the same bytes with fputs.
   The bytes come from the benchmark script, as SAMPLE_LINES. */
#include <stdio.h>

int main(void)
{
    return fputs(SAMPLE_LINES, stdout) == EOF || fflush(stdout) == EOF;
}
