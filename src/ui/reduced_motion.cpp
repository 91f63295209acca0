/*
 * Answers whether motion should be reduced: a set override wins, then on Windows a fresh system
 * query, elsewhere the cached answer of an asynchronous desktop reader. followDesktop installs the
 * reader and a reread on each activation; rereadDesktop starts at most one detached read at a
 * time; readDesktop stores the answer and emits changed() only when it differs and no override
 * hides it. A generation count drops the answers of readers that were replaced meanwhile.
 */
#include "ui/reduced_motion.h"

#include "platform/detach.h"

#include <QGuiApplication>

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

/// What the reader last read of the desktop, and how it reads it.
struct DesktopMotion {
    ReducedMotion::DesktopReader read;
    bool reduces = false;
    // True while a detached read runs, so rereadDesktop starts no second one.
    bool reading = false;
    /// Counts the readers, so that the answer of a reader that was replaced is dropped.
    quint64 generation = 0;
    QMetaObject::Connection activation;
};

DesktopMotion &desktopMotion()
{
    static DesktopMotion desktop;
    return desktop;
}

bool platformAsksForReducedMotion()
{
#ifdef Q_OS_WIN
    BOOL animations = TRUE;
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0) != FALSE) {
        // The query reports TRUE while animations are on, so reduced motion is its negation; a
        // failed query counts as not reduced.
        return animations == FALSE;
    }
    return false;
#else
    return desktopMotion().reduces;
#endif
}

QCoro::Task<void> readDesktop(ReducedMotion::DesktopReader read, quint64 generation)
{
    bool reduces = false;
    try {
        QCoro::Task<bool> reading = read();
        reduces = co_await std::move(reading);
    } catch (...) {
        // A reader that fails says nothing: the animations stay.
        reduces = false;
    }
    DesktopMotion &desktop = desktopMotion();
    // A followDesktop call since this read began bumped the generation; the state, reading
    // included, now belongs to the newer reader and is left alone.
    if (desktop.generation != generation) {
        co_return;
    }
    desktop.reading = false;
    if (desktop.reduces == reduces) {
        co_return;
    }
    desktop.reduces = reduces;
    // While an override is set, enabled() ignores the desktop, so nothing visible changed.
    if (!overrideValue()) {
        emit ReducedMotion::notifier()->changed();
    }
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

void ReducedMotion::followDesktop(DesktopReader read)
{
    DesktopMotion &desktop = desktopMotion();
    QObject::disconnect(desktop.activation);
    // Bumping the generation before installing the new reader orphans any read still running, and
    // clearing reading lets the new reader start at once.
    ++desktop.generation;
    desktop.read = std::move(read);
    desktop.reading = false;
    if (!desktop.read) {
        const bool reduced = desktop.reduces;
        desktop.reduces = false;
        if (reduced && !overrideValue()) {
            emit notifier()->changed();
        }
        return;
    }
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        desktop.activation = QObject::connect(application, &QGuiApplication::applicationStateChanged,
                                              notifier(), [](Qt::ApplicationState state) {
                                                  if (state == Qt::ApplicationActive) {
                                                      rereadDesktop();
                                                  }
                                              });
    }
    rereadDesktop();
}

void ReducedMotion::rereadDesktop()
{
    DesktopMotion &desktop = desktopMotion();
    if (!desktop.read || desktop.reading) {
        return;
    }
    desktop.reading = true;
    detach(readDesktop(desktop.read, desktop.generation), QStringLiteral("Desktop motion setting"));
}

ReducedMotion *ReducedMotion::notifier()
{
    static ReducedMotion instance;
    return &instance;
}

} // namespace lunveris
