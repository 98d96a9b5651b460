#pragma once

#include <stddef.h>

namespace echo_child {

// How much each write of one write_all offers a pipe. A pipe in PIPE_NOWAIT
// mode with less room than it is offered may take none of it rather than a
// part (Wine's pipes do, and a message-mode pipe never takes part of a
// message). Until a pipe has once moved nothing, everything is offered at
// once; from then on each offer is at most the pipe's buffer (the handle's
// piece limit, kept across writes). A polling reader empties the pipe soon
// after each write, so a whole buffer is offered first: it moves the most
// per call, and a write that moves nothing costs as much as one that moves
// a buffer. Plain code: what the system calls do is the caller's.
class PipeOffers {
public:
    // piece_limit is 0 until a write to the pipe has moved nothing.
    PipeOffers(size_t& piece_limit, size_t size) : piece_limit_(piece_limit), piece_(piece_limit != 0 ? piece_limit : size) {}
    PipeOffers(const PipeOffers&) = delete;
    PipeOffers& operator=(const PipeOffers&) = delete;

    // What the next write offers, of the left bytes.
    size_t next(size_t left) const { return piece_ < left ? piece_ : left; }

    // After a write of offer bytes moved some of them.
    void moved(size_t offer) {
        if (piece_limit_ != 0) piece_ = piece_limit_;
        if (offer > pace_) pace_ = offer;
        moved_nothing_ = 0;
        paused_ = false;
    }

    // After a write of offer bytes moved nothing. buffer_size() gives the
    // pipe's buffer, or offer where the pipe does not tell; it is asked
    // once for each pipe. True when the program should pause before the
    // next write: not even a single byte fits.
    template <class BufferSize>
    bool moved_nothing(size_t offer, BufferSize buffer_size) {
        ++moved_nothing_;
        if (piece_limit_ == 0) {
            // No piece larger than the pipe's buffer can ever fit.
            piece_limit_ = buffer_size();
            piece_ = offer < piece_limit_ ? offer : piece_limit_;
            return false;
        }
        // Offered again at once: the reader is most likely just taking its
        // bytes.
        if (moved_nothing_ == 1) return false;
        // After a pause the pace was refused: a single byte, then the next
        // pause.
        if (paused_) {
            paused_ = false;
            piece_ = 1;
            return false;
        }
        // Whatever room there is gets used, and a reader that takes only
        // what is there sees bytes arrive.
        if (piece_ > 1) {
            piece_ /= 2;
            return false;
        }
        // After the pause, the largest offer that has moved: the byte that
        // ended the halving would meet a reader just back and end its read
        // at one byte, and the next halving would run past it while it
        // takes that byte, a byte a pause from then on. A pipe of buffer
        // size 0, which holds only what a waiting read takes, does that.
        piece_ = pace_ != 0 ? pace_ : piece_limit_;
        paused_ = true;
        return true;
    }

private:
    size_t& piece_limit_;
    size_t piece_;
    size_t pace_ = 0;  // the largest offer of which bytes moved
    int moved_nothing_ = 0;  // writes in a row
    bool paused_ = false;  // the offer is the first after a pause
};

}  // namespace echo_child
