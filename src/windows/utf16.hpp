#pragma once

#include <stddef.h>

namespace echo_child {

// A Windows console holds text as UTF-16; everywhere else the program's text
// is UTF-8. These convert between the two a piece at a time, as reads and
// writes cut the text, so each carries what a cut left unfinished into the
// next piece. Plain code, no system calls.

// UTF-16 read from a console, as UTF-8. A high surrogate at the end of one
// piece waits for its low surrogate at the start of the next; a surrogate
// without its partner becomes U+FFFD.
class Utf8FromUtf16 {
public:
    // The most bytes that count units can become, with a waiting surrogate.
    static constexpr size_t room_needed(size_t count) { return 3 * count + 3; }

    // Converts the units into `to`, which has room_needed(count) bytes, and
    // gives the number of bytes written.
    size_t convert(const char16_t* units, size_t count, char* to);
    // A surrogate still waiting at the end of the text, as U+FFFD: 0 or 3
    // bytes, into `to`, which has room for 3.
    size_t finish(char* to);

private:
    char16_t waiting_high_ = 0;  // 0: none
};

// UTF-8 written to a console, as UTF-16. An incomplete sequence at the end
// of one piece waits for the rest at the start of the next; bytes that are
// no UTF-8 become U+FFFD, one for each longest start of a sequence.
class Utf16FromUtf8 {
public:
    // The most units that size bytes can become, with the bytes waiting.
    static constexpr size_t room_needed(size_t size) { return size + 3; }

    // Converts the bytes into `to`, which has room_needed(size) units, and
    // gives the number of units written.
    size_t convert(const char* bytes, size_t size, char16_t* to);
    // Forgets the start of a sequence that waits for the rest.
    void drop_waiting() { waiting_size_ = 0; }

private:
    unsigned char waiting_[3] = {};  // the start of a sequence the last piece cut
    size_t waiting_size_ = 0;
};

}  // namespace echo_child
