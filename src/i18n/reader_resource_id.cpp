/*
 * Builds display-name identifiers by appending a language code to a fixed prefix.
 */
#include "i18n/reader_resource_id.h"

namespace lunveris {

QString ReaderResourceId::interfaceLanguageName(QStringView code)
{
    return QStringLiteral("reader.interface_language.").append(code);
}

} // namespace lunveris
