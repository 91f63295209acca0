#pragma once

#include <QString>
#include <QStringView>

namespace lunveris::demo {

class DemoPublisher;

/// The legacy book id under which older readers installed The Lantern Keeper.
inline constexpr QStringView demoLegacyBookId = u"the-lantern-keeper";

/// Writes into the reader library folder libraryFolder, unless a folder of demoLegacyBookId is there
/// already, what an older reader left of The Lantern Keeper: the English text as a package under the
/// legacy book id, signed with the publisher's key, extracted, with its installation receipt. A reader
/// that loads that library online is offered the migration to the work's current editions. True when
/// it wrote the folder.
bool placeDemoLegacyInstallation(const DemoPublisher &publisher, const QString &libraryFolder);

} // namespace lunveris::demo
