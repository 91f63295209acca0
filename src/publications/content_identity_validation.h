#pragma once

#include <QStringView>

namespace lunveris {

class PublicationContentIdentity;
class RawChapterTexts;

/// Checks a parsed content identity for internal consistency and against its package: the package
/// language and the raw chapter texts its ranges lie on. Throws FormatError with the first violated
/// rule's message; rules run in a fixed order so that a malformed identity always fails the same way.
void validateContentIdentity(const PublicationContentIdentity &identity, QStringView languageCode,
                             const RawChapterTexts &rawChapterTexts);

} // namespace lunveris
