#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace lunveris {

/// Finds (and creates) the folder a store keeps its files in; stores take one so tests can inject
/// another folder.
using DirectoryResolver = std::function<QCoro::Task<QString>()>;

/// The per-user application data location followed by "LunverisReader", created at every call so
/// that a folder removed while the reader runs comes back (empty) at the next resolution.
QCoro::Task<QString> resolveReaderApplicationDirectory();

/// A resolver that creates and returns a fixed folder, for tests and tools.
DirectoryResolver fixedDirectoryResolver(QString directory);

} // namespace lunveris
