#pragma once

#include <functional>

namespace testing_support
{
    // Delivers every message posted so far, then goes on running the loop until
    // the condition holds; false when the time ran out first.
    bool runMessageLoop (const std::function<bool()>& condition = nullptr, int timeoutMs = 3000);
}
