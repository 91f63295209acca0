/*
 * Keeps saved ribbons as an immutable value: the latest ribbon per book, each book's ribbons per
 * language, and the last opened book id. fromDocument builds one from parsed JSON and drops
 * whatever does not read. withSaved and withoutBookIds return changed copies, and toFileText
 * writes the snapshot back in the same shape. Lookups walk the lists in order, so the first match
 * wins.
 */
#include "reading/reading_ribbon_snapshot.h"

#include "platform/json_value.h"
#include "platform/json_writer.h"

using namespace Qt::StringLiterals;

namespace lunveris {

namespace {

/// Puts ribbon in place of the entry with the same key (found by keyOf), else appends it.
template <typename List, typename Entry, typename KeyOf>
void replaceOrAppend(List &list, Entry entry, KeyOf keyOf)
{
    // Only the first entry with an equal key is replaced, so this helper never adds a second entry
    // for one key.
    for (auto &existing : list) {
        if (keyOf(existing) == keyOf(entry)) {
            existing = std::move(entry);
            return;
        }
    }
    list.append(std::move(entry));
}

void putLanguageRibbon(QList<std::pair<QString, ReadingRibbonSnapshot::LanguageRibbons>> &books,
                       const ReadingRibbon &ribbon)
{
    // An unknown book is appended with this ribbon as its only language entry.
    for (auto &[bookId, ribbons] : books) {
        if (bookId == ribbon.key) {
            replaceOrAppend(ribbons, ribbon, [](const ReadingRibbon &r) { return r.selectedLanguage; });
            return;
        }
    }
    books.append({ribbon.key, {ribbon}});
}

} // namespace

const ReadingRibbonSnapshot &ReadingRibbonSnapshot::empty()
{
    static const ReadingRibbonSnapshot snapshot;
    return snapshot;
}

std::optional<ReadingRibbon> ReadingRibbonSnapshot::ribbonFor(QStringView bookId) const
{
    for (const ReadingRibbon &ribbon : _ribbons) {
        if (ribbon.key == bookId) {
            return ribbon;
        }
    }
    return std::nullopt;
}

std::optional<ReadingRibbon> ReadingRibbonSnapshot::languageRibbonFor(QStringView bookId,
                                                                      QStringView languageCode) const
{
    for (const auto &[id, ribbons] : _languageRibbons) {
        // Stops at the first entry for the book: when that book has no ribbon in languageCode,
        // nothing is returned without searching further.
        if (id != bookId) {
            continue;
        }
        for (const ReadingRibbon &ribbon : ribbons) {
            if (ribbon.selectedLanguage == languageCode) {
                return ribbon;
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ReadingRibbon> ReadingRibbonSnapshot::lastOpenedRibbon() const
{
    // The last opened id yields a ribbon only while that book still has a latest ribbon.
    return _lastOpenedBookId ? ribbonFor(*_lastOpenedBookId) : std::nullopt;
}

QByteArray ReadingRibbonSnapshot::toFileText() const
{
    JsonObject latest;
    for (const ReadingRibbon &ribbon : _ribbons) {
        // Member names are the ribbon keys; a ribbon's JSON leaves the key out, and fromJson takes
        // it back from the member name.
        latest.insert(ribbon.key, ribbon.toJson());
    }
    JsonObject perLanguage;
    for (const auto &[bookId, ribbons] : _languageRibbons) {
        JsonObject languages;
        for (const ReadingRibbon &ribbon : ribbons) {
            languages.insert(ribbon.selectedLanguage, ribbon.toJson());
        }
        perLanguage.insert(bookId, std::move(languages));
    }
    // schema_version 1 is the only version fromDocument accepts.
    return writeJson(JsonObject{
        {u"schema_version"_s, 1},
        {u"last_opened_book_id"_s, _lastOpenedBookId ? JsonValue(*_lastOpenedBookId) : JsonValue()},
        {u"reading_ribbons"_s, std::move(latest)},
        {u"language_ribbons"_s, std::move(perLanguage)}});
}

ReadingRibbonSnapshot ReadingRibbonSnapshot::fromDocument(const JsonValue &document,
                                                          QStringView ribbonsMember)
{
    if (!document.isObject()) {
        return {};
    }
    const JsonObject &root = document.toObject();
    const JsonValue *version = root.value(u"schema_version");
    const JsonValue *latest = root.value(ribbonsMember);
    // A wrong or missing version, or a missing ribbons object, gives an empty snapshot rather than
    // a partial one; ribbonsMember names the member that holds the latest ribbons.
    if (version == nullptr || !version->isInteger() || version->toInteger() != 1 || latest == nullptr ||
        !latest->isObject()) {
        return {};
    }
    ReadingRibbonSnapshot snapshot;
    for (const JsonMember &member : latest->toObject()) {
        // A ribbon that fails ReadingRibbon::fromJson is skipped, and the rest are still read.
        if (auto ribbon = ReadingRibbon::fromJson(member.key, member.value)) {
            snapshot._ribbons.append(std::move(*ribbon));
        }
    }
    // Each latest ribbon stands first for its own language; the file's language ribbons then replace an
    // entry in its place or follow it, and books with language ribbons only come last, in the file's order.
    for (const ReadingRibbon &ribbon : snapshot._ribbons) {
        snapshot._languageRibbons.append({ribbon.key, {ribbon}});
    }
    if (const JsonValue *languages = root.value(u"language_ribbons");
        languages != nullptr && languages->isObject()) {
        for (const JsonMember &book : languages->toObject()) {
            if (!book.value.isObject()) {
                continue;
            }
            for (const JsonMember &language : book.value.toObject()) {
                auto ribbon = ReadingRibbon::fromJson(book.key, language.value);
                // A ribbon filed under a language name other than its own selected_language is
                // dropped, such as an "en" member whose ribbon says "de".
                if (ribbon && ribbon->selectedLanguage == language.key) {
                    putLanguageRibbon(snapshot._languageRibbons, *ribbon);
                }
            }
        }
    }
    if (const JsonValue *last = root.value(u"last_opened_book_id");
        last != nullptr && last->isString() && snapshot.ribbonFor(last->toString())) {
        snapshot._lastOpenedBookId = last->toString();
    }
    return snapshot;
}

ReadingRibbonSnapshot ReadingRibbonSnapshot::withSaved(const ReadingRibbon &ribbon) const
{
    ReadingRibbonSnapshot copy = *this;
    // Saving replaces the book's latest ribbon and its entry for the ribbon's language, then marks
    // the book last opened.
    replaceOrAppend(copy._ribbons, ribbon, [](const ReadingRibbon &r) { return r.key; });
    putLanguageRibbon(copy._languageRibbons, ribbon);
    copy._lastOpenedBookId = ribbon.key;
    return copy;
}

ReadingRibbonSnapshot ReadingRibbonSnapshot::withoutBookIds(const QSet<QString> &ids) const
{
    ReadingRibbonSnapshot copy = *this;
    copy._ribbons.removeIf([&ids](const ReadingRibbon &ribbon) { return ids.contains(ribbon.key); });
    // Removal drops the latest ribbon and every language ribbon of each id, and clears the last
    // opened id when that id is removed.
    copy._languageRibbons.removeIf([&ids](const auto &book) { return ids.contains(book.first); });
    if (copy._lastOpenedBookId && ids.contains(*copy._lastOpenedBookId)) {
        copy._lastOpenedBookId.reset();
    }
    return copy;
}

} // namespace lunveris
