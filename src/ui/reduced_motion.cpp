#include "ui/reduced_motion.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace lunveris {

namespace {

std::optional<bool> &overrideValue()
{
    static std::optional<bool> value;
    return value;
}

bool platformAsksForReducedMotion()
{
#ifdef Q_OS_WIN
    BOOL animations = TRUE;
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0) != FALSE) {
        return animations == FALSE;
    }
#endif
    return false;
}

} // namespace

bool ReducedMotion::enabled()
{
    if (const std::optional<bool> &forced = overrideValue()) {
        return *forced;
    }
    return platformAsksForReducedMotion();
}

void ReducedMotion::setOverride(std::optional<bool> enabled)
{
    if (overrideValue() == enabled) {
        return;
    }
    overrideValue() = enabled;
    emit notifier()->changed();
}

ReducedMotion *ReducedMotion::notifier()
{
    static ReducedMotion instance;
    return &instance;
}

} // namespace lunveris
