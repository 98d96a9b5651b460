// The pause between tries on a PIPE_NOWAIT pipe waits, whether the system
// has a high-resolution timer, has none, or has one that fails to be set or
// waited on: it never
// returns at once, which would make the program spin.

#include "windows/pause_win32.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using echo_child::Pause;

int timers_made = 0;

HANDLE no_timer() {
    ++timers_made;
    return nullptr;
}

// An event is no waitable timer: SetWaitableTimer refuses it.
HANDLE failing_timer() {
    ++timers_made;
    return CreateEventW(nullptr, TRUE, TRUE, nullptr);
}

// Without SYNCHRONIZE the timer can be set but not waited on.
HANDLE unwaitable_timer() {
    ++timers_made;
    return CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_MODIFY_STATE);
}

HANDLE real_timer() {
    ++timers_made;
    return Pause::make_high_resolution_timer();
}

TEST(Pause, WaitsWithOrWithoutAWorkingTimer) {
    for (const Pause::TimerMaker maker : {real_timer, no_timer, failing_timer, unwaitable_timer}) {
        SCOPED_TRACE(maker == real_timer      ? "timer"
                     : maker == no_timer      ? "no timer"
                     : maker == failing_timer ? "failing timer"
                                              : "timer that cannot be waited on");
        timers_made = 0;
        Pause pause(maker);
        constexpr int pauses = 20;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < pauses; ++i) pause.wait();
        const auto waited = std::chrono::steady_clock::now() - start;
        // At least half a millisecond each: a pause that returns at once is a spin.
        EXPECT_GE(waited, pauses * std::chrono::microseconds(500));
        EXPECT_EQ(timers_made, 1) << "the timer is made once, at the first pause";
    }
}

}  // namespace
