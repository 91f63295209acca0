#pragma once

#include <QString>

class QObject;

namespace lunveris {

struct PublicationLanguage;

/// The display label of a publication language: its translated name ("reader.interface_language."
/// followed by the code), or the bare code where there is no translation, followed by " (code)" when
/// includeCode is set. context is any object below the application's ReaderLocalizations.
QString publicationLanguageLabel(const QObject *context, const PublicationLanguage &language,
                                 bool includeCode = true);

} // namespace lunveris
