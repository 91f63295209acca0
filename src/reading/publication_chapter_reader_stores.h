#pragma once

#include "platform/application_directory.h"

#include <memory>

namespace lunveris {

class PublicationTocVisibilityStore;
class ReadingAppearanceSettingsStore;
class StudyMarkerStore;

/// The stores a chapter reader keeps the book's markers, appearance and table-of-contents visibility in,
/// besides its ribbons: the run's single instances, made by the services over their application directory
/// and handed from page to page, so that one file is never written by two stores.
struct PublicationChapterReaderStores {
    std::shared_ptr<StudyMarkerStore> markers;
    std::shared_ptr<ReadingAppearanceSettingsStore> appearance;
    std::shared_ptr<PublicationTocVisibilityStore> tocVisibility;

    /// One store of each kind over the folder that directoryResolver gives.
    static PublicationChapterReaderStores over(const DirectoryResolver &directoryResolver);
};

} // namespace lunveris
