#include "utf16.hpp"

namespace echo_child {

namespace {

constexpr char16_t replacement = 0xFFFD;

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

char* put_utf8(char* to, char32_t code_point) {
    auto byte = [](char32_t bits) { return static_cast<char>(static_cast<unsigned char>(bits)); };
    if (code_point < 0x80) {
        *to++ = byte(code_point);
    } else if (code_point < 0x800) {
        *to++ = byte(0xC0 | code_point >> 6);
        *to++ = byte(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        *to++ = byte(0xE0 | code_point >> 12);
        *to++ = byte(0x80 | (code_point >> 6 & 0x3F));
        *to++ = byte(0x80 | (code_point & 0x3F));
    } else {
        *to++ = byte(0xF0 | code_point >> 18);
        *to++ = byte(0x80 | (code_point >> 12 & 0x3F));
        *to++ = byte(0x80 | (code_point >> 6 & 0x3F));
        *to++ = byte(0x80 | (code_point & 0x3F));
    }
    return to;
}

char16_t* put_utf16(char16_t* to, char32_t code_point) {
    if (code_point < 0x10000) {
        *to++ = static_cast<char16_t>(code_point);
    } else {
        code_point -= 0x10000;
        *to++ = static_cast<char16_t>(0xD800 | code_point >> 10);
        *to++ = static_cast<char16_t>(0xDC00 | (code_point & 0x3FF));
    }
    return to;
}

// Decodes the UTF-8 sequence that starts at bytes[0], of which size bytes
// are there, into `to`. Gives the bytes it used: the whole sequence, or the
// longest start of one that goes wrong (as one U+FFFD), or 0 when the bytes
// are a good start that ends too early.
size_t decode_sequence(const unsigned char* bytes, size_t size, char16_t*& to) {
    const unsigned char lead = bytes[0];
    if (lead < 0x80) {
        *to++ = lead;
        return 1;
    }
    // The bytes that follow the lead, and the range of the first of them
    // (which rules out overlong forms, surrogates and code points past
    // U+10FFFF).
    size_t following;
    unsigned char lowest = 0x80;
    unsigned char highest = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        following = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        following = 2;
        if (lead == 0xE0) lowest = 0xA0;
        if (lead == 0xED) highest = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        following = 3;
        if (lead == 0xF0) lowest = 0x90;
        if (lead == 0xF4) highest = 0x8F;
    } else {
        *to++ = replacement;
        return 1;
    }
    char32_t code_point = lead & (0x3F >> following);
    for (size_t i = 1; i <= following; ++i) {
        if (i == size) return 0;
        const unsigned char byte = bytes[i];
        if (byte < lowest || byte > highest) {
            *to++ = replacement;
            return i;
        }
        code_point = code_point << 6 | (byte & 0x3F);
        lowest = 0x80;
        highest = 0xBF;
    }
    to = put_utf16(to, code_point);
    return following + 1;
}

}  // namespace

size_t Utf8FromUtf16::convert(const char16_t* units, size_t count, char* to) {
    char* const start = to;
    for (size_t i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        if (waiting_high_ != 0) {
            const char16_t high = waiting_high_;
            waiting_high_ = 0;
            if (is_low_surrogate(unit)) {
                to = put_utf8(to, 0x10000 + ((char32_t{high} - 0xD800) << 10) + (unit - 0xDC00));
                continue;
            }
            to = put_utf8(to, replacement);
        }
        if (is_high_surrogate(unit)) {
            waiting_high_ = unit;
        } else {
            to = put_utf8(to, is_low_surrogate(unit) ? replacement : unit);
        }
    }
    return static_cast<size_t>(to - start);
}

size_t Utf8FromUtf16::finish(char* to) {
    if (waiting_high_ == 0) return 0;
    waiting_high_ = 0;
    return static_cast<size_t>(put_utf8(to, replacement) - to);
}

size_t Utf16FromUtf8::convert(const char* bytes, size_t size, char16_t* to) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    char16_t* const start = to;
    size_t used = 0;
    if (waiting_size_ > 0) {
        // The waiting start of a sequence and the bytes that may end it.
        unsigned char joined[6];
        size_t joined_size = 0;
        for (size_t i = 0; i < waiting_size_; ++i) joined[joined_size++] = waiting_[i];
        for (size_t i = 0; i < size && joined_size < sizeof joined; ++i) joined[joined_size++] = in[i];
        const size_t taken = decode_sequence(joined, joined_size, to);
        if (taken == 0) {  // still unfinished: all of it waits
            for (size_t i = waiting_size_; i < joined_size; ++i) waiting_[i] = joined[i];
            waiting_size_ = joined_size;
            return 0;
        }
        // What went wrong or ended the sequence lies past the waiting bytes,
        // which are a good start.
        used = taken - waiting_size_;
        waiting_size_ = 0;
    }
    while (used < size) {
        const size_t taken = decode_sequence(in + used, size - used, to);
        if (taken == 0) {
            waiting_size_ = size - used;
            for (size_t i = 0; i < waiting_size_; ++i) waiting_[i] = in[used + i];
            break;
        }
        used += taken;
    }
    return static_cast<size_t>(to - start);
}

}  // namespace echo_child
