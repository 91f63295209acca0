#pragma once

#include "platform/application_directory.h"
#include "platform/file_operations.h"
#include "platform/shared_task.h"

#include <QCoroTask>
#include <QString>
#include <QStringView>

#include <optional>

namespace lunveris {

/// Remembers the interface-language preference between runs in "interface_locale.json" in the
/// application directory.
///
/// The file is {"schema_version":2,"mode":"system"} or {"schema_version":2,"mode":"explicit",
/// "locale":code}. Reading never fails: a missing, unreadable or malformed file, or one naming no
/// interface language, reads as "system". One store per run; the first load is kept for the run and
/// every save replaces it at once.
class ReaderInterfaceLocaleStore {
public:
    static constexpr QStringView fileName = u"interface_locale.json";

    /// operations must outlive the store's writes.
    explicit ReaderInterfaceLocaleStore(DirectoryResolver directoryResolver,
                                        FileOperations &operations = systemFileOperations());

    /// The stored preference; the first call reads the file, later ones return the same result.
    QCoro::Task<QString> load();

    /// Stores a preference (anything but "system" or one of the codes is stored as "system"). The
    /// remembered preference is the new one from the call on, even when writing fails; the file is
    /// replaced atomically, so a failed or interrupted write leaves the previous one.
    QCoro::Task<void> save(const QString &preference);

private:
    DirectoryResolver _directoryResolver;
    FileOperations *_operations;
    std::optional<SharedTask<QString>> _cachedPreference;
};

} // namespace lunveris
