#pragma once

#include <chrono>
#include <functional>

namespace lunveris::test {

/// Runs the event loop until condition holds; a test failure after limit, which only stops a test that
/// hangs: a loaded machine may take many seconds for what takes milliseconds alone.
bool eventually(const std::function<bool()> &condition,
                std::chrono::milliseconds limit = std::chrono::seconds(120));

} // namespace lunveris::test
