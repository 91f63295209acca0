#pragma once

#include "platform/application_directory.h"
#include "platform/atomic_file_replacement.h"
#include "platform/file_operations.h"
#include "platform/shared_task.h"
#include "reading/reading_appearance_settings.h"
#include "reading/reading_state_file.h"

#include <QCoroTask>
#include <QStringView>

#include <optional>

namespace lunveris {

/// The reading appearance in "reading_appearance.json" in the application directory.
///
/// Loading never fails: every problem gives the defaults. The first load is kept for the store's life and
/// every save replaces it at once, before anything is written. The file is replaced by the atomic
/// procedure through its one queue, so an interrupted write never loses the settings and overlapping saves
/// leave the last one's text.
class ReadingAppearanceSettingsStore {
public:
    static constexpr QStringView fileName = u"reading_appearance.json";

    /// The temporary file is written inside the protected region; common restore rule, no read-back.
    static AtomicReplacementOptions replacementOptions();

    explicit ReadingAppearanceSettingsStore(DirectoryResolver directoryResolver,
                                            FileOperations &operations = systemFileOperations());

    /// The settings; the first call reads the file, later ones return the same or the last saved ones.
    QCoro::Task<ReadingAppearanceSettings> load();

    /// Makes settings the loaded ones at once and writes them; fails with the file system's error.
    QCoro::Task<void> save(ReadingAppearanceSettings settings);

    /// Completes once the writes queued for the file so far have run, whatever their outcomes.
    QCoro::Task<void> waitForPendingWrites() const;

private:
    ReadingStateFile _file;
    std::optional<SharedTask<ReadingAppearanceSettings>> _cache;
};

} // namespace lunveris
