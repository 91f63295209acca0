#pragma once

#include <QString>

#include <memory>

namespace lunveris {

class CentralTranslationProvider;

/// What the application is composed from: the translations, the resolved interface language and the
/// active preference ("system" or an explicit code). Made anew at every composition.
struct ReaderApplicationState {
    std::shared_ptr<const CentralTranslationProvider> provider;
    QString languageCode;
    QString preference;
};

} // namespace lunveris
