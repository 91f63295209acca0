#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringView>

namespace lunveris {

/// Lets fire-and-forget work run to its end, so that no exception leaves a slot, a timer callback or
/// an event handler.
///
/// A failure is caught and reported with qWarning, naming context and the exception's type but never
/// its message: messages may carry paths, server texts or secrets, and warnings end up in logs.
void detach(QCoro::Task<void> task, QString context);

/// Reports the exception being handled, the way detach does; only for use inside a catch block, at
/// the places where control returns to Qt (timer and event callbacks).
void reportUnhandledException(QStringView context) noexcept;

/// The demangled type name of the exception being handled ("lunveris::IoError"), "unknown" when none
/// is; only for use inside a catch block.
QString handledExceptionTypeName();

} // namespace lunveris
