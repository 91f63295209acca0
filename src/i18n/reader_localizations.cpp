/*
 * Holds the application's translation context and resolves texts through it. The constructor and
 * update both refuse a null provider, so text can always dereference it. find walks from an object
 * up its parent chain to the nearest instance, and of and readerText turn a miss into a
 * StateError. selectLocale forwards to the stored callback, and update replaces all four values in
 * place but emits changed only for a real difference.
 */
#include "i18n/reader_localizations.h"

#include "i18n/central_translation_provider.h"
#include "i18n/reader_interface_languages.h"
#include "platform/errors.h"

namespace lunveris {

ReaderLocalizations::ReaderLocalizations(std::shared_ptr<const CentralTranslationProvider> provider,
                                         QString languageCode, QString preference,
                                         SelectLocaleCallback onSelectLocale, QObject *parent)
    : QObject(parent)
    , _provider(std::move(provider))
    , _languageCode(std::move(languageCode))
    , _preference(std::move(preference))
    , _onSelectLocale(std::move(onSelectLocale))
{
    if (!_provider) {
        throw StateError(QStringLiteral("Reader localizations need a translation provider."));
    }
}

ReaderLocalizations::~ReaderLocalizations() = default;

ReaderLocalizations *ReaderLocalizations::find(const QObject *object)
{
    // At each level the object itself is tried before its direct children, and deeper descendants
    // of an ancestor are never searched: for a button in a page whose window owns the instance,
    // the walk passes button and page and finds it as the window's child.
    for (const QObject *current = object; current != nullptr; current = current->parent()) {
        if (auto *self = qobject_cast<ReaderLocalizations *>(const_cast<QObject *>(current))) {
            return self;
        }
        if (auto *child = current->findChild<ReaderLocalizations *>(QString(), Qt::FindDirectChildrenOnly)) {
            return child;
        }
    }
    return nullptr;
}

ReaderLocalizations *ReaderLocalizations::of(const QObject *object)
{
    if (auto *localizations = find(object)) {
        return localizations;
    }
    throw StateError(QStringLiteral("No Reader localizations above this object."));
}

QCoro::Task<void> ReaderLocalizations::selectLocale(QString preference) const
{
    if (!_onSelectLocale) {
        throw StateError(QStringLiteral("No interface language can be selected here."));
    }
    return _onSelectLocale(std::move(preference));
}

QString ReaderLocalizations::text(QStringView identifier, const ReaderTextValues &values) const
{
    // Lookup order is the interface language's locale, then plain English, then the identifier as
    // text, so a missing entry shows its key rather than an empty string.
    std::optional<QString> resolved =
        _provider->resolve(ReaderInterfaceLanguages::localeFor(_languageCode), identifier);
    if (!resolved) {
        resolved = _provider->resolve(ReaderLocale{QStringLiteral("en"), {}, {}}, identifier);
    }
    QString text = resolved ? *std::move(resolved) : identifier.toString();
    for (const auto &[name, value] : values) {
        // For "{n} of {t}" with values [("n","3"),("t","9")] this gives "3 of 9"; replace hits
        // every occurrence of each placeholder.
        text.replace(u'{' + name + u'}', value);
    }
    return text;
}

void ReaderLocalizations::update(std::shared_ptr<const CentralTranslationProvider> provider,
                                 QString languageCode, QString preference,
                                 SelectLocaleCallback onSelectLocale)
{
    if (!provider) {
        throw StateError(QStringLiteral("Reader localizations need a translation provider."));
    }
    // Compared before the moves below empty the arguments; the provider is compared by pointer,
    // not by content.
    const bool differs = provider != _provider || languageCode != _languageCode || preference != _preference;
    _provider = std::move(provider);
    _languageCode = std::move(languageCode);
    _preference = std::move(preference);
    _onSelectLocale = std::move(onSelectLocale);
    if (differs) {
        emit changed();
    }
}

QString readerText(const QObject *context, QStringView identifier, const ReaderTextValues &values)
{
    return ReaderLocalizations::of(context)->text(identifier, values);
}

} // namespace lunveris
