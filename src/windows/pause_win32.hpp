#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace echo_child {

// A pause of about 1 ms. Windows has no readiness wait on anonymous pipes,
// so a pipe in PIPE_NOWAIT mode that has no room or no data is waited out
// with such a pause between tries. Sleep(1) would last a whole tick of the
// system timer, about 15.6 ms by default, and since Windows 10 2004 a higher
// resolution asked for by another process no longer shortens it; a
// high-resolution waitable timer (Windows 10 1803 and later) waits about
// 1 ms. Where the system has no such timer, or it fails, Sleep(1) it is: one
// tick at most, never a spin.
class Pause {
public:
    // Makes the timer that the pause waits on; null where there is none.
    using TimerMaker = HANDLE (*)();
    static HANDLE make_high_resolution_timer();

    // The timer is made at the first wait, by make_timer where one is given.
    constexpr Pause() = default;
    constexpr explicit Pause(TimerMaker make_timer) : make_timer_(make_timer) {}
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

    void wait();

private:
    TimerMaker make_timer_ = nullptr;  // make_high_resolution_timer
    bool timer_made_ = false;
    HANDLE timer_ = nullptr;
};

}  // namespace echo_child
