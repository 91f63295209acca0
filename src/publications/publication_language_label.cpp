/*
 * Builds the display label of a publication language from the reader's translations, falling back
 * to the bare code.
 */
#include "publications/publication_language_label.h"

#include "i18n/reader_localizations.h"
#include "publications/publication.h"

namespace lunveris {

QString publicationLanguageLabel(const QObject *context, const PublicationLanguage &language,
                                 bool includeCode)
{
    const QString identifier = QStringLiteral("reader.interface_language.") + language.languageCode;
    const QString translated = readerText(context, identifier);
    // The lookup answers with the identifier itself when nothing translates it.
    const QString name = translated == identifier ? language.languageCode : translated;
    if (!includeCode) {
        return name;
    }
    // Code "de" translated as "German" gives "German (de)"; an untranslated "de" gives "de (de)".
    return name + QStringLiteral(" (") + language.languageCode + QLatin1Char(')');
}

} // namespace lunveris
