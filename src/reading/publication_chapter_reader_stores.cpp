/*
 * Builds the bundle of stores a chapter reader uses: one study marker store, one appearance
 * settings store and one table-of-contents visibility store, all resolving their files through the
 * same directory resolver.
 */
#include "reading/publication_chapter_reader_stores.h"

#include "reading/publication_toc_visibility_store.h"
#include "reading/reading_appearance_settings_store.h"
#include "reading/study_marker_store.h"

namespace lunveris {

PublicationChapterReaderStores
PublicationChapterReaderStores::over(const DirectoryResolver &directoryResolver)
{
    // Each call makes three new stores, so a second call would give each file a second writer;
    // callers make one bundle and pass it along.
    return PublicationChapterReaderStores{std::make_shared<StudyMarkerStore>(directoryResolver),
                                          std::make_shared<ReadingAppearanceSettingsStore>(directoryResolver),
                                          std::make_shared<PublicationTocVisibilityStore>(directoryResolver)};
}

} // namespace lunveris
