#pragma once

#include "platform/process_runner.h"

#include <QByteArrayView>
#include <QCoroTask>

#include <chrono>
#include <optional>

namespace lunveris {

/// The Linux desktop's wish that applications leave out non-essential animations, read through the
/// desktop's own tools, so that no D-Bus library is linked for one setting.
///
/// Two sources are asked, in this order: the freedesktop appearance setting "reduced-motion" of the
/// settings portal (org.freedesktop.portal.Settings, through gdbus), then GNOME's
/// org.gnome.desktop.interface enable-animations (through gsettings). Either asking to reduce is enough.
/// A program that is missing, fails, says something else or takes longer than its time-out counts as no
/// wish, so a desktop without these settings keeps the animations.
namespace desktop_motion {

/// How long each program may take.
constexpr std::chrono::milliseconds programTimeout{2000};

/// What gdbus prints for the portal's reduced-motion value: true for 1 ("(<<uint32 1>>,)"), false for
/// 0 or any other number, nothing when it is not such an answer.
std::optional<bool> portalAsksToReduce(QByteArrayView gdbusOutput);

/// What gsettings prints for enable-animations: true for "false", false for "true", nothing otherwise.
std::optional<bool> gnomeAsksToReduce(QByteArrayView gsettingsOutput);

/// Asks both sources through run; never fails.
QCoro::Task<bool> desktopAsksToReduce(ProcessRunner run);

/// desktopAsksToReduce through the real programs, each under programTimeout.
QCoro::Task<bool> readDesktopAsksToReduce();

} // namespace desktop_motion

} // namespace lunveris
