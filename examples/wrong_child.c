/* A child that breaks echo_child's replies on purpose, to show that each
 * example fails when the program it drives answers wrongly. WRONG_CHILD_FAULT
 * picks the fault:
 *   lockstep  the third reply has a blank inside the brackets' end
 *   bulk      the thousandth reply has it
 *   status    every reply is right, but the exit status is 1
 *   silent    it announces itself, then reads and never replies
 * Short lines only; stdio, flushed after every reply. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    (void)argv;
    const char* fault = getenv("WRONG_CHILD_FAULT");
    if (!fault) fault = "";
    fputs("stderr output\n", stderr);
    fflush(stderr);
    printf("argc=%d\nExit to exit\n", argc);
    fflush(stdout);
    char line[1024];
    long replies = 0;
    while (fgets(line, sizeof line, stdin)) {
        /* The line end, LF or CR LF; any other CR is text, as echo_child has it. */
        size_t end = strcspn(line, "\n");
        if (end > 0 && line[end - 1] == '\r') --end;
        line[end] = '\0';
        if (strcmp(fault, "silent") == 0) continue;
        ++replies;
        int wrong = (strcmp(fault, "lockstep") == 0 && replies == 3) || (strcmp(fault, "bulk") == 0 && replies == 1000);
        printf("Child echoing [%s%s]\n", line, wrong ? " " : "");
        fflush(stdout);
        if (strcmp(line, "exit") == 0) break;
    }
    puts("Child stopping");
    return strcmp(fault, "status") == 0 ? 1 : 0;
}
