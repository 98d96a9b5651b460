// What each write of the Windows program offers a pipe, fed the counts a
// pipe may give: Windows' byte-mode PIPE_NOWAIT pipe takes a part of a
// write, which Wine's pipes, taking all or nothing, never give the suite.

#include "windows/pipe_offers.hpp"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

using echo_child::PipeOffers;

constexpr std::size_t buffer_size = 4096;
std::size_t pipe_buffer() { return buffer_size; }

// Moves count of the offer and gives what is left.
std::size_t move(PipeOffers& offers, std::size_t left, std::size_t count) {
    offers.moved(offers.next(left));
    return left - count;
}

TEST(PipeOffers, OffersTheRestAfterAPartBeforeAnyWriteMovedNothing) {
    std::size_t piece_limit = 0;
    PipeOffers offers(piece_limit, 10000);
    std::size_t left = 10000;
    EXPECT_EQ(offers.next(left), 10000u);
    left = move(offers, left, 4000);
    EXPECT_EQ(offers.next(left), 6000u);
    left = move(offers, left, 1);
    EXPECT_EQ(offers.next(left), 5999u);
    EXPECT_EQ(piece_limit, 0u);
}

TEST(PipeOffers, OffersABufferAtATimeOnceAWriteMovedNothing) {
    std::size_t piece_limit = 0;
    std::size_t left = 20000;
    {
        PipeOffers offers(piece_limit, left);
        EXPECT_FALSE(offers.moved_nothing(offers.next(left), pipe_buffer));
        EXPECT_EQ(piece_limit, buffer_size);
        EXPECT_EQ(offers.next(left), buffer_size);
        left = move(offers, left, 1000);  // Windows takes what fits
        EXPECT_EQ(offers.next(left), buffer_size);
    }
    // The limit holds for the writes that follow.
    PipeOffers offers(piece_limit, left);
    EXPECT_EQ(offers.next(left), buffer_size);
    EXPECT_EQ(offers.next(100), 100u);
}

TEST(PipeOffers, OffersAgainThenHalvesDownToAByteThenPauses) {
    std::size_t piece_limit = buffer_size;
    PipeOffers offers(piece_limit, 100000);
    const std::size_t left = 100000;
    EXPECT_FALSE(offers.moved_nothing(offers.next(left), pipe_buffer));  // again at once
    EXPECT_EQ(offers.next(left), buffer_size);
    for (std::size_t piece = buffer_size / 2; piece >= 1; piece /= 2) {
        EXPECT_FALSE(offers.moved_nothing(offers.next(left), pipe_buffer));
        EXPECT_EQ(offers.next(left), piece);
    }
    EXPECT_TRUE(offers.moved_nothing(offers.next(left), pipe_buffer));
    // After the pause a whole buffer, as nothing has moved yet, then a
    // single byte, then the next pause.
    EXPECT_EQ(offers.next(left), buffer_size);
    EXPECT_FALSE(offers.moved_nothing(offers.next(left), pipe_buffer));
    EXPECT_EQ(offers.next(left), 1u);
    EXPECT_TRUE(offers.moved_nothing(offers.next(left), pipe_buffer));
    EXPECT_EQ(offers.next(left), buffer_size);
    // A byte moved: a whole buffer again, and the retry at once.
    offers.moved(1);
    EXPECT_EQ(offers.next(left), buffer_size);
    EXPECT_FALSE(offers.moved_nothing(offers.next(left), pipe_buffer));
}

// A pipe that holds only what a waiting read takes (a named pipe of buffer
// size 0) and a reader slow to come back for more: the halving ends at a
// byte, which a reader just back takes as its whole read. After each pause
// the child offers the largest piece that has moved, so that such a reader
// gets a read's worth again, not a byte a pause.
TEST(PipeOffers, OffersTheLargestPieceThatMovedAfterAPause) {
    constexpr std::size_t read_size = 65536;
    constexpr std::size_t first_offer = 131072;  // what the pipe's size gives way to
    std::size_t piece_limit = 0;
    std::size_t left = 1000000;
    PipeOffers offers(piece_limit, left);
    EXPECT_FALSE(offers.moved_nothing(offers.next(left), [] { return first_offer; }));
    EXPECT_FALSE(offers.moved_nothing(offers.next(left), pipe_buffer));  // halved
    EXPECT_EQ(offers.next(left), read_size);
    left = move(offers, left, read_size);  // the reader was waiting
    // The reader is away: refused down to a byte, then a pause.
    bool paused = false;
    while (!paused) paused = offers.moved_nothing(offers.next(left), pipe_buffer);
    EXPECT_EQ(offers.next(left), read_size);
    // It moved: refused again, the offers go as before any pause.
    left = move(offers, left, read_size);
    EXPECT_FALSE(offers.moved_nothing(offers.next(left), pipe_buffer));  // again at once
    EXPECT_FALSE(offers.moved_nothing(offers.next(left), pipe_buffer));
    EXPECT_EQ(offers.next(left), read_size);
}

// A first refused offer smaller than the pipe's buffer stays the piece.
TEST(PipeOffers, KeepsAFirstRefusedOfferSmallerThanTheBuffer) {
    std::size_t piece_limit = 0;
    PipeOffers offers(piece_limit, 100);
    EXPECT_FALSE(offers.moved_nothing(offers.next(100), pipe_buffer));
    EXPECT_EQ(piece_limit, buffer_size);
    EXPECT_EQ(offers.next(100), 100u);
}

}  // namespace
