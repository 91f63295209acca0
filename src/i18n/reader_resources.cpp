/*
 * Maps the stored language code to a Qt layout direction through ReaderInterfaceLanguages::isRtl.
 */
#include "i18n/reader_resources.h"

#include "i18n/reader_interface_languages.h"

namespace lunveris {

Qt::LayoutDirection ReaderResources::textDirection() const
{
    return ReaderInterfaceLanguages::isRtl(_languageCode) ? Qt::RightToLeft : Qt::LeftToRight;
}

} // namespace lunveris
