/* Drives echo_child from C on POSIX, with posix_spawn and pipes: a few lines
 * in lockstep, then a bulk of lines at once, then the exit status.
 * Usage: echo_parent CHILD */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define TIMEOUT_MS 10000 /* no wait on the child lasts longer */
#define BULK_LINES 20000

extern char** environ;
static pid_t child;
static struct timespec deadline;

static void fail(const char* message, const char* detail) {
    fprintf(stderr, "echo_parent: %s%s\n", message, detail);
    if (child > 0) kill(child, SIGKILL);
    exit(1);
}

/* What is left of the deadline; past it, fails saying what it waited for. */
static int milliseconds_left(const char* waiting_for) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long left = (deadline.tv_sec - now.tv_sec) * 1000 + (deadline.tv_nsec - now.tv_nsec) / 1000000;
    if (left <= 0) {
        char message[64];
        snprintf(message, sizeof message, "timed out after %d s waiting for ", TIMEOUT_MS / 1000);
        fail(message, waiting_for);
    }
    return (int)left;
}

static void start_clock(void) {
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += TIMEOUT_MS / 1000;
}

/* One pipe; both ends close on exec, so the child keeps only what it is given. */
static void make_pipe(int ends[2]) {
    if (pipe(ends) != 0) fail("pipe: ", strerror(errno));
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
}

/* Lines read from one pipe, each waited for no longer than the deadline. */
struct reader {
    int fd;
    char data[4096];
    size_t size;
};

static void read_line(struct reader* reader, char* line, size_t capacity, const char* waiting_for) {
    for (;;) {
        char* end = memchr(reader->data, '\n', reader->size);
        if (end) {
            size_t length = (size_t)(end - reader->data);
            if (length >= capacity) fail("a reply too long", "");
            memcpy(line, reader->data, length);
            line[length] = '\0';
            reader->size -= length + 1;
            memmove(reader->data, end + 1, reader->size);
            return;
        }
        if (reader->size == sizeof reader->data) fail("a reply too long", "");
        struct pollfd ready = {reader->fd, POLLIN, 0};
        if (poll(&ready, 1, milliseconds_left(waiting_for)) < 0 && errno != EINTR) fail("poll: ", strerror(errno));
        if (ready.revents == 0) continue;
        ssize_t count = read(reader->fd, reader->data + reader->size, sizeof reader->data - reader->size);
        if (count < 0 && errno != EINTR) fail("read: ", strerror(errno));
        if (count == 0) fail("the child closed its output", "");
        if (count > 0) reader->size += (size_t)count;
    }
}

static void expect(struct reader* reader, const char* expected) {
    char line[256], quoted[260];
    snprintf(quoted, sizeof quoted, "\"%s\"", expected);
    read_line(reader, line, sizeof line, quoted);
    if (strcmp(line, expected) != 0) {
        fprintf(stderr, "echo_parent: expected \"%s\", got \"%s\"\n", expected, line);
        fail("unexpected reply", "");
    }
}

/* Sends what a non-blocking pipe takes now of the bulk, none if it is full. */
static void send_some(int fd, const char* data, size_t size, size_t* sent) {
    ssize_t count = write(fd, data + *sent, size - *sent);
    if (count < 0 && errno != EAGAIN && errno != EINTR) fail("write: ", strerror(errno));
    if (count > 0) *sent += (size_t)count;
}

static void write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t count = write(fd, data, size);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) fail("write: ", strerror(errno));
        data += count;
        size -= (size_t)count;
    }
}

int main(int argc, char** argv) {
    if (argc != 2) fail("usage: echo_parent CHILD", "");
    signal(SIGPIPE, SIG_IGN); /* a child that has gone shows as a failed write */
    int input[2], output[2], errors[2];
    make_pipe(input);
    make_pipe(output);
    make_pipe(errors);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    char* child_argv[] = {argv[1], "one", "two", NULL};
    int status = posix_spawn(&child, argv[1], &actions, NULL, child_argv, environ);
    if (status != 0) fail("posix_spawn: ", strerror(status));
    close(input[0]);
    close(output[1]);
    close(errors[1]);
    struct reader replies = {output[0], {0}, 0}, error_lines = {errors[0], {0}, 0};
    start_clock();

    expect(&error_lines, "stderr output");
    expect(&replies, "argc=3");
    expect(&replies, "Exit to exit");

    /* Lockstep: each reply is there before the next line is sent. */
    const char* texts[] = {"hello", "two  spaces [and brackets]", "", "100% sure"};
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
        char line[256], reply[300];
        snprintf(line, sizeof line, "%s\n", texts[i]);
        write_all(input[1], line, strlen(line));
        snprintf(reply, sizeof reply, "Child echoing [%s]", texts[i]);
        expect(&replies, reply);
    }

    /* Bulk: far more than a pipe holds, so the replies are read while the
     * lines are sent, each direction as the pipes have room or data. */
    start_clock();
    fcntl(input[1], F_SETFL, O_NONBLOCK);
    static char bulk[BULK_LINES * 16];
    size_t bulk_size = 0, sent = 0;
    for (int number = 0; number < BULK_LINES; ++number)
        bulk_size += (size_t)sprintf(bulk + bulk_size, "line %d\n", number);
    bulk_size += (size_t)sprintf(bulk + bulk_size, "exit\n");
    for (int number = 0; number < BULK_LINES;) {
        struct pollfd ready[2] = {{output[0], POLLIN, 0}, {sent < bulk_size ? input[1] : -1, POLLOUT, 0}};
        if (replies.size == 0 && poll(ready, 2, milliseconds_left("the bulk's replies")) < 0 && errno != EINTR)
            fail("poll: ", strerror(errno));
        if (ready[1].revents) send_some(input[1], bulk, bulk_size, &sent);
        if (ready[0].revents || replies.size > 0) {
            char reply[64];
            snprintf(reply, sizeof reply, "Child echoing [line %d]", number++);
            expect(&replies, reply);
        }
    }
    while (sent < bulk_size) {
        struct pollfd ready = {input[1], POLLOUT, 0};
        if (poll(&ready, 1, milliseconds_left("room for the bulk in the child's input")) > 0)
            send_some(input[1], bulk, bulk_size, &sent);
    }
    close(input[1]);
    expect(&replies, "Child echoing [exit]");
    expect(&replies, "Child stopping");

    /* The exit status, waited for no longer than the deadline. */
    int wait_status;
    while (waitpid(child, &wait_status, WNOHANG) == 0) {
        milliseconds_left("the exit");
        nanosleep(&(struct timespec){0, 1000000}, NULL);
    }
    child = 0;
    if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0) {
        fprintf(stderr, "echo_parent: exit status %d, expected 0\n",
                WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status));
        return 1;
    }
    puts("echo_parent: echo_child answered every line");
    return 0;
}
