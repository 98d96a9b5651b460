/* Baseline for the benchmark: the same protocol done by hand in C with raw
   read and write calls, one write per read. Lines must fit its buffer; it
   serves the benchmark's inputs, nothing more. */
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

static char in[65536];
static char out[131072];

static void put(size_t *used, const char *data, size_t size) {
    memcpy(out + *used, data, size);
    *used += size;
}

static void flush(size_t *used) {
    size_t done = 0;
    while (done < *used) {
        ssize_t n = write(1, out + done, *used - done);
        if (n <= 0) break;
        done += (size_t)n;
    }
    *used = 0;
}

int main(int argc, char **argv) {
    (void)argv;
    size_t used = 0, start = 0, end = 0;
    write(2, "stderr output\n", 14);
    used = (size_t)snprintf(out, sizeof out, "argc=%d\nExit to exit\n", argc);
    for (;;) {
        char *lf;
        while ((lf = memchr(in + start, '\n', end - start)) != NULL) {
            size_t size = (size_t)(lf - (in + start));
            const char *text = in + start;
            if (size > 0 && text[size - 1] == '\r') --size;
            if (used + size + 32 > sizeof out) flush(&used);
            put(&used, "Child echoing [", 15);
            put(&used, text, size);
            put(&used, "]\n", 2);
            start += (size_t)(lf - (in + start)) + 1;
            if (size == 4 && strncasecmp(text, "exit", 4) == 0) {
                put(&used, "Child stopping\n", 15);
                flush(&used);
                return 0;
            }
        }
        memmove(in, in + start, end - start);
        end -= start;
        start = 0;
        flush(&used);
        ssize_t n = read(0, in + end, sizeof in - end);
        if (n <= 0) break;
        end += (size_t)n;
    }
    put(&used, "Child stopping\n", 15);
    flush(&used);
    return 0;
}
