#pragma once

#include <stddef.h>

namespace echo_child {

// Bytes that belong to someone else: where they start and how many. Made
// from a string literal, it leaves out the literal's terminating zero.
// Not std::string_view: the program builds against musl with C headers
// only (musl's gcc wrapper puts its headers in place of the system's, and
// no C++ library comes with them), so <string_view> is not there.
class Text {
public:
    template <size_t LiteralSize>
    constexpr Text(const char (&literal)[LiteralSize]) : data_(literal), size_(LiteralSize - 1) {}
    constexpr Text(const char* data, size_t size) : data_(data), size_(size) {}

    constexpr const char* data() const { return data_; }
    constexpr size_t size() const { return size_; }

private:
    const char* data_;
    size_t size_;
};

// The two streams the program writes to.
enum class OutputStream { output, error };

// What one read of standard input gave: some bytes, the end of the input, or
// a failure that no retry can mend.
struct ReadResult {
    enum Status { data, end, failure };
    Status status;
    size_t size;
};

}  // namespace echo_child
