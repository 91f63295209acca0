#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <utility>

namespace lunveris {

class CentralTranslationProvider;

/// Placeholder values of a text, applied in this order: "{name}" becomes the value.
using ReaderTextValues = QList<std::pair<QString, QString>>;

/// Applies and stores a chosen interface-language preference; it completes once stored.
using SelectLocaleCallback = std::function<QCoro::Task<void>(QString preference)>;

/// The translation context of the application: the translations, the resolved interface language, the
/// active preference and the way to choose another one, found by every page and dialog from its
/// ancestors.
///
/// The application keeps one for the run and updates it in place, since rebuilding the window would
/// lose the page stack; it notifies its dependents (changed) only when the provider, the language
/// code or the preference differs, so pages retranslate in place then and only then.
class ReaderLocalizations : public QObject {
    Q_OBJECT

public:
    ReaderLocalizations(std::shared_ptr<const CentralTranslationProvider> provider, QString languageCode,
                        QString preference, SelectLocaleCallback onSelectLocale, QObject *parent = nullptr);
    ~ReaderLocalizations() override;

    /// The nearest ReaderLocalizations of object: object itself, a direct child of object or of one of
    /// its ancestors (a widget's ancestors are its parent widgets), or nullptr.
    static ReaderLocalizations *find(const QObject *object);

    /// find, for code that always runs below the application root: throws StateError when there is none.
    static ReaderLocalizations *of(const QObject *object);

    const std::shared_ptr<const CentralTranslationProvider> &provider() const { return _provider; }
    /// One of the 34 interface language codes.
    const QString &languageCode() const { return _languageCode; }
    /// "system" or an explicit code.
    const QString &preference() const { return _preference; }

    /// Hands a chosen preference to the application, which applies it at once and stores it; the
    /// task fails when storing fails (the choice stays applied for the run).
    QCoro::Task<void> selectLocale(QString preference) const;

    /// The text of identifier in the interface language, else in English, else the identifier itself,
    /// with the values put in for their placeholders one after another, in order: a value that holds a
    /// later placeholder has it replaced too, and placeholders without a value stay as written.
    QString text(QStringView identifier, const ReaderTextValues &values = {}) const;

    /// Replaces the context's values; emits changed when the provider (by identity), the language code
    /// or the preference differs. A new callback alone notifies nobody.
    void update(std::shared_ptr<const CentralTranslationProvider> provider, QString languageCode,
                QString preference, SelectLocaleCallback onSelectLocale);

signals:
    /// The texts, the language or the preference changed: dependents retranslate.
    void changed();

private:
    std::shared_ptr<const CentralTranslationProvider> _provider;
    QString _languageCode;
    QString _preference;
    SelectLocaleCallback _onSelectLocale;
};

/// The lookup every page uses: ReaderLocalizations::text of the nearest ReaderLocalizations of context
/// (a StateError when there is none).
QString readerText(const QObject *context, QStringView identifier, const ReaderTextValues &values = {});

} // namespace lunveris
