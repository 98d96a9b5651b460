#include "line_splitter.hpp"

#include <cstring>

namespace echo_child {

bool LineSplitter::next(Fragment& fragment) {
    const char* const data = buffer_ + begin_;
    const std::size_t available = end_ - begin_;

    // Bytes already searched are not searched again, so that a long line
    // arriving a byte at a time costs no more than one arriving at once.
    if (const void* found = std::memchr(buffer_ + scanned_, '\n', end_ - scanned_)) {
        std::size_t size = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        begin_ += size + 1;
        scanned_ = begin_;
        if (size > 0 && data[size - 1] == '\r') --size;
        hand_out(fragment, data, size, true);
        return true;
    }

    if (input_ended_) {
        if (available == 0 && !in_line_) return false;
        begin_ = scanned_ = end_;
        hand_out(fragment, data, available, true);
        return true;
    }

    // An unfinished line waits at the front of the buffer for more input.
    if (begin_ != 0) {
        std::memmove(buffer_, data, available);
        begin_ = 0;
        end_ = scanned_ = available;
    }
    if (available < capacity) return false;

    // The line fills the whole buffer: hand out all of it but a final CR,
    // which may yet turn out to belong to the line end.
    const std::size_t size = buffer_[capacity - 1] == '\r' ? capacity - 1 : capacity;
    begin_ = size;
    hand_out(fragment, buffer_, size, false);
    return true;
}

void LineSplitter::hand_out(Fragment& fragment, const char* data, std::size_t size, bool ends_line) {
    if (text_ended_) {
        size = 0;
    } else if (const void* zero = std::memchr(data, '\0', size)) {
        size = static_cast<std::size_t>(static_cast<const char*>(zero) - data);
        text_ended_ = true;
    }
    fragment = Fragment{data, size, !in_line_, ends_line};
    in_line_ = !ends_line;
    if (ends_line) text_ended_ = false;
}

}  // namespace echo_child
