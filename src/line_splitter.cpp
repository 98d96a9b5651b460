/*
 * Notes where the buffer's first zero byte lies as input arrives.
 */
#include "line_splitter.hpp"

namespace echo_child {

void LineSplitter::filled(size_t count) {
    // Must run before end_ moves: the new bytes start there.
    if (first_zero_ == none) first_zero_ = find_zero(end_, end_ + count);
    end_ += count;
}

size_t LineSplitter::find_zero(size_t from, size_t to) const {
    const char* const zero = find_byte(buffer_ + from, buffer_ + to, '\0');
    // Reaching the range's end means no zero byte.
    return zero != buffer_ + to ? static_cast<size_t>(zero - buffer_) : none;
}

}  // namespace echo_child
