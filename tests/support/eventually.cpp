/*
 * Polls condition between short event-loop runs until it holds, and adds a test failure once limit
 * has passed.
 */
#include "support/eventually.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace lunveris::test {

bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > limit.count()) {
            ADD_FAILURE() << "The condition did not come true in time.";
            return false;
        }
        // Five milliseconds of event processing between checks let the awaited work move on.
        processEventsFor(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace lunveris::test
