/*
 * Each wait re-arms one lazily made timer and blocks on it, with Sleep as the fallback.
 */
#include "pause_win32.hpp"

namespace echo_child {

HANDLE Pause::make_high_resolution_timer() {
    constexpr DWORD high_resolution = 0x2;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, missing from older headers
    return CreateWaitableTimerExW(nullptr, nullptr, high_resolution, TIMER_MODIFY_STATE | SYNCHRONIZE);
}

void Pause::wait() {
    if (!timer_made_) {
        // Set even if making fails, so a null timer is not tried again.
        timer_made_ = true;
        timer_ = make_timer_ ? make_timer_() : make_high_resolution_timer();
    }
    LARGE_INTEGER one_millisecond;
    // 10000 × 100 ns is 1 ms; a positive value would be an absolute time.
    one_millisecond.QuadPart = -10000;  // relative, in units of 100 ns
    if (timer_ && SetWaitableTimer(timer_, &one_millisecond, 0, nullptr, nullptr, FALSE) &&
        WaitForSingleObject(timer_, INFINITE) == WAIT_OBJECT_0) {
        return;
    }
    Sleep(1);
}

}  // namespace echo_child
