/* Baseline for the benchmark: the plain stdio child, fgets and printf with a
   flush after every line. */
#include <stdio.h>
#include <string.h>
#include <strings.h>

int main(int argc, char **argv) {
    (void)argv;
    char line[256];
    fprintf(stderr, "stderr output\n");
    printf("argc=%d\n", argc);
    printf("Exit to exit\n");
    fflush(NULL);
    while (fgets(line, sizeof line, stdin) != NULL) {
        line[strcspn(line, "\r\n")] = '\0';
        printf("Child echoing [%s]\n", line);
        fflush(NULL);
        if (strcasecmp(line, "exit") == 0) break;
    }
    printf("Child stopping\n");
    fflush(NULL);
    return 0;
}
