#include "line_splitter.hpp"

#include <string.h>

namespace echo_child {

void LineSplitter::filled(size_t count) {
    if (first_zero_ == none) first_zero_ = find_zero(end_, end_ + count);
    end_ += count;
}

size_t LineSplitter::find_zero(size_t from, size_t to) const {
    const void* zero = memchr(buffer_ + from, '\0', to - from);
    return zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - buffer_) : none;
}

}  // namespace echo_child
