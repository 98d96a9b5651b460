#pragma once

// Whether start_child started the child, for ASSERT_TRUE, which then says
// why it did not.

#include "child_process_win32.hpp"

#include <gtest/gtest.h>

namespace test::win32 {

inline testing::AssertionResult started(const StartedChild& child) {
    if (child.hProcess) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the child did not start: " << child.failure;
}

}  // namespace test::win32
