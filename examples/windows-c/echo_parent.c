/* Drives echo_child from C on Windows, with CreateProcess and anonymous
 * pipes: a few lines in lockstep, then a bulk of lines at once, then the
 * exit status.  Usage: echo_parent CHILD */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define TIMEOUT_MS 10000 /* no wait on the child lasts longer */
#define BULK_LINES 20000

static PROCESS_INFORMATION child;
static volatile LONG timed_out;
static char waiting_for[300] = "the child"; /* what the watchdog's end cut short */

static void fail(const char* message) {
    if (timed_out)
        fprintf(stderr, "echo_parent: timed out after %d s waiting for %s\n", TIMEOUT_MS / 1000, waiting_for);
    else
        fprintf(stderr, "echo_parent: %s\n", message);
    TerminateProcess(child.hProcess, 1);
    exit(1);
}

/* Anonymous pipes have no read timeout: a child that has not ended in time
 * is ended, so that every read on its pipes returns. */
static DWORD WINAPI watchdog(LPVOID unused) {
    (void)unused;
    if (WaitForSingleObject(child.hProcess, TIMEOUT_MS) == WAIT_TIMEOUT) {
        InterlockedExchange(&timed_out, 1);
        TerminateProcess(child.hProcess, 1);
    }
    return 0;
}

/* Lines read from one pipe; echo_child ends each with CR LF on Windows. */
struct reader {
    HANDLE pipe;
    char data[4096];
    DWORD size;
};

static void expect(struct reader* reader, const char* expected) {
    snprintf(waiting_for, sizeof waiting_for, "\"%s\"", expected);
    char* end;
    while (!(end = memchr(reader->data, '\n', reader->size))) {
        DWORD count = 0;
        if (reader->size == sizeof reader->data) fail("a reply too long");
        if (!ReadFile(reader->pipe, reader->data + reader->size, sizeof reader->data - reader->size, &count, NULL))
            fail("the child closed its output");
        reader->size += count;
    }
    size_t length = (size_t)(end - reader->data);
    if (length > 0 && end[-1] == '\r') end[-1] = '\0';
    *end = '\0';
    if (strcmp(reader->data, expected) != 0) {
        fprintf(stderr, "echo_parent: expected \"%s\", got \"%s\"\n", expected, reader->data);
        fail("unexpected reply");
    }
    reader->size -= (DWORD)(length + 1);
    memmove(reader->data, end + 1, reader->size);
}

static void write_all(HANDLE pipe, const char* data, size_t size) {
    DWORD count;
    if (!WriteFile(pipe, data, (DWORD)size, &count, NULL) || count != size) fail("the child closed its input");
}

/* The bulk goes in on a thread of its own while the replies are read, since
 * it is far more than a pipe holds. A child that has gone shows in the
 * replies. */
static HANDLE input;
static char bulk[BULK_LINES * 16];
static size_t bulk_size;

static DWORD WINAPI send_bulk(LPVOID unused) {
    (void)unused;
    DWORD count;
    WriteFile(input, bulk, (DWORD)bulk_size, &count, NULL);
    CloseHandle(input);
    return 0;
}

/* A pipe whose parent end stays out of the child. */
static void make_pipe(HANDLE* read_end, HANDLE* write_end, HANDLE* parent_end) {
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
    if (!CreatePipe(read_end, write_end, &inherited, 0)) fail("CreatePipe failed");
    SetHandleInformation(*parent_end, HANDLE_FLAG_INHERIT, 0);
}

int main(int argc, char** argv) {
    if (argc != 2) fail("usage: echo_parent CHILD");
    HANDLE child_input, output, child_output, errors, child_errors;
    make_pipe(&child_input, &input, &input);
    make_pipe(&output, &child_output, &output);
    make_pipe(&errors, &child_errors, &errors);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_input;
    startup.hStdOutput = child_output;
    startup.hStdError = child_errors;
    char command_line[MAX_PATH + 16];
    snprintf(command_line, sizeof command_line, "\"%s\" one two", argv[1]);
    if (!CreateProcessA(argv[1], command_line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &child))
        fail("CreateProcess failed");
    CloseHandle(child_input);
    CloseHandle(child_output);
    CloseHandle(child_errors);
    CreateThread(NULL, 0, watchdog, NULL, 0, NULL);
    static struct reader replies, error_lines;
    replies.pipe = output;
    error_lines.pipe = errors;

    expect(&error_lines, "stderr output");
    expect(&replies, "argc=3");
    expect(&replies, "Exit to exit");

    /* Lockstep: each reply is there before the next line is sent. */
    const char* texts[] = {"hello", "two  spaces [and brackets]", "", "100% sure"};
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
        char line[256], reply[300];
        snprintf(line, sizeof line, "%s\r\n", texts[i]);
        write_all(input, line, strlen(line));
        snprintf(reply, sizeof reply, "Child echoing [%s]", texts[i]);
        expect(&replies, reply);
    }

    for (int number = 0; number < BULK_LINES; ++number)
        bulk_size += (size_t)sprintf(bulk + bulk_size, "line %d\r\n", number);
    bulk_size += (size_t)sprintf(bulk + bulk_size, "exit\r\n");
    CreateThread(NULL, 0, send_bulk, NULL, 0, NULL);
    for (int number = 0; number < BULK_LINES; ++number) {
        char reply[64];
        snprintf(reply, sizeof reply, "Child echoing [line %d]", number);
        expect(&replies, reply);
    }
    expect(&replies, "Child echoing [exit]");
    expect(&replies, "Child stopping");

    DWORD status;
    snprintf(waiting_for, sizeof waiting_for, "the exit");
    if (WaitForSingleObject(child.hProcess, TIMEOUT_MS) != WAIT_OBJECT_0) fail("timed out");
    GetExitCodeProcess(child.hProcess, &status);
    if (timed_out) fail("timed out");
    if (status != 0) {
        fprintf(stderr, "echo_parent: exit status %lu, expected 0\n", (unsigned long)status);
        return 1;
    }
    puts("echo_parent: echo_child answered every line");
    return 0;
}
