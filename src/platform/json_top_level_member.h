#pragma once

#include <QByteArrayView>
#include <QList>
#include <QStringView>

#include <optional>

namespace lunveris {

/// The text of one member's value in a top-level JSON object, found without reading the rest.
///
/// The other members' values are only skipped over: strings and brackets are matched, nothing is decoded
/// or converted and there is no depth limit. So a document that parseJson refuses for something elsewhere
/// (nested too deeply, a number out of range, a broken string) still gives the member, for a reader that
/// must tell which format a file it cannot read is in. The value's text itself is not checked; parse it.
/// Nothing when the text does not begin with an object or the member is not found before the object ends
/// or stops being well formed; of repeated members the last one found counts, as in parseJson.
std::optional<QByteArrayView> findTopLevelJsonMember(QByteArrayView utf8, QStringView key);

/// The value texts of every member named key in a top-level JSON object, in document order, found as
/// findTopLevelJsonMember finds the last of them: a reader that must know a file's format for sure can see
/// that a repeated member gives two answers.
QList<QByteArrayView> findTopLevelJsonMembers(QByteArrayView utf8, QStringView key);

} // namespace lunveris
