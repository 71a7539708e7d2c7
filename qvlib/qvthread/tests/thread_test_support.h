// Helpers of the thread tests: wait for a condition another thread brings about, with a
// bound that only a hang reaches, so that a fault fails the test instead of stalling it.
#pragma once

#include <chrono>
#include <thread>

namespace thread_test {

constexpr std::chrono::seconds kHangBound{20};

template <class Condition>
bool eventually(Condition condition)
{
    auto deadline = std::chrono::steady_clock::now() + kHangBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace thread_test
