#include "line_splitter.hpp"

#include <cstring>

namespace echo_child {

void LineSplitter::filled(std::size_t count) {
    if (first_zero_ == none) first_zero_ = find_zero(end_, end_ + count);
    end_ += count;
}

std::size_t LineSplitter::find_zero(std::size_t from, std::size_t to) const {
    const void* zero = std::memchr(buffer_ + from, '\0', to - from);
    return zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - buffer_) : none;
}

}  // namespace echo_child
