/* The floor for the start figure: no C library, no start-up code, only the
   system calls of one whole run, made directly (x86-64 Linux). It answers
   just what the start figure asks: the announcement for no arguments, then
   the reply to "Exit". */

static long call3(long number, long a, long b, long c) {
    long result;
    __asm__ volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
    return result;
}

enum { sys_read = 0, sys_write = 1, sys_exit_group = 231 };

static void put(int fd, const char *text, long size) { call3(sys_write, fd, (long)text, size); }

static char input[64];

void _start(void) {
    static const char error[] = "stderr output\n";
    static const char announcement[] = "argc=1\nExit to exit\n";
    static const char stop[] = "Child echoing [Exit]\nChild stopping\n";
    put(2, error, sizeof error - 1);
    put(1, announcement, sizeof announcement - 1);
    /* Up to the first line end, or the input's end. */
    for (long used = 0, count; used < (long)sizeof input; used += count) {
        count = call3(sys_read, 0, (long)(input + used), (long)sizeof input - used);
        if (count <= 0) break;
        long i = used;
        while (i < used + count && input[i] != '\n') ++i;
        if (i < used + count) break;
    }
    put(1, stop, sizeof stop - 1);
    call3(sys_exit_group, 0, 0, 0);
    for (;;) {
    }
}
