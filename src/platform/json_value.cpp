/*
 * Implements JsonObject's ordered member list with its optional hash index, and JsonValue's typed
 * accessors and equality. An object keeps its members in a list and, once it holds more than
 * indexedSize of them, a hash from key to position as well. Every insert and removal keeps the two
 * in step, and lookups go through indexOfKey, which uses the hash when it is non-empty and a
 * linear scan otherwise. JsonValue's accessors read one alternative of the variant and throw
 * StateError through failWrongType for any other kind.
 */
#include "platform/json_value.h"

#include "platform/errors.h"

#include <bit>
#include <type_traits>

namespace lunveris {

namespace {

// Marked noreturn so that each accessor can end with this call and no return statement.
[[noreturn]] void failWrongType(const char *expected)
{
    throw StateError(QStringLiteral("The JSON value is not %1.").arg(QLatin1StringView(expected)));
}

} // namespace

// Each member goes through insert, so a repeated key updates the earlier member instead of adding
// a second one; the reservation then overshoots by the number of repeats.
JsonObject::JsonObject(std::initializer_list<JsonMember> members)
{
    _members.reserve(qsizetype(members.size()));
    for (const JsonMember &member : members) {
        insert(member.key, member.value);
    }
}

qsizetype JsonObject::indexOfKey(QStringView key) const
{
    // An empty hash means the object is small enough to scan, because insert and remove build the
    // hash as soon as the size exceeds indexedSize.
    if (!_index.isEmpty()) {
        // A raw-data string borrows the characters, so the hashed lookup allocates nothing.
        return _index.value(QString::fromRawData(reinterpret_cast<const QChar *>(key.data()), key.size()),
                            -1);
    }
    for (qsizetype i = 0; i < _members.size(); ++i) {
        if (QStringView(_members[i].key) == key) {
            return i;
        }
    }
    return -1;
}

qsizetype JsonObject::indexOf(QAnyStringView key) const
{
    // QAnyStringView may hold UTF-16, Latin-1 or UTF-8; only UTF-16 goes straight to indexOfKey.
    return key.visit([this](auto view) -> qsizetype {
        if constexpr (std::is_same_v<decltype(view), QStringView>) {
            return indexOfKey(view);
        } else {
            // Latin-1 or UTF-8 keys: compared in place while scanning, converted for the hash.
            if (!_index.isEmpty()) {
                return indexOfKey(view.toString());
            }
            for (qsizetype i = 0; i < _members.size(); ++i) {
                if (QAnyStringView::equal(view, _members[i].key)) {
                    return i;
                }
            }
            return -1;
        }
    });
}

const JsonValue *JsonObject::value(QAnyStringView key) const
{
    const qsizetype index = indexOf(key);
    return index < 0 ? nullptr : &_members[index].value;
}

const JsonMember &JsonObject::at(qsizetype index) const
{
    if (index < 0 || index >= _members.size()) {
        throw StateError(QStringLiteral("The JSON object has no member at that position."));
    }
    return _members[index];
}

void JsonObject::insert(QString key, JsonValue value)
{
    // Looking the key up first keeps keys unique: an existing key keeps its position and only its
    // value changes.
    const qsizetype index = indexOfKey(key);
    if (index >= 0) {
        _members[index].value = std::move(value);
        return;
    }
    _members.append(JsonMember{std::move(key), std::move(value)});
    // Once indexed, a new member enters the hash at position size - 1; otherwise the insert that
    // takes the size past indexedSize, the 33rd member, builds the whole hash.
    if (!_index.isEmpty()) {
        _index.insert(_members.constLast().key, _members.size() - 1);
    } else if (_members.size() > indexedSize) {
        rebuildIndex();
    }
}

bool JsonObject::remove(QAnyStringView key)
{
    const qsizetype index = indexOf(key);
    if (index < 0) {
        return false;
    }
    _members.removeAt(index);
    // The positions after the removed member shift, so the index is rebuilt rather than patched.
    _index.clear();
    // Falling to indexedSize members or fewer leaves the hash empty, so small objects go back to
    // scanning; removing one of 33 members leaves 32 and no hash.
    if (_members.size() > indexedSize) {
        rebuildIndex();
    }
    return true;
}

// Positions are read from list order, so after any change that shifts members the hash matches the
// list again.
void JsonObject::rebuildIndex()
{
    _index.clear();
    _index.reserve(_members.size());
    for (qsizetype i = 0; i < _members.size(); ++i) {
        _index.insert(_members[i].key, i);
    }
}

bool operator==(const JsonObject &left, const JsonObject &right)
{
    // Only the members are compared, because the hash is derived from them.
    return left._members == right._members;
}

bool JsonValue::toBool() const
{
    if (const bool *value = std::get_if<bool>(&_data)) {
        return *value;
    }
    failWrongType("a boolean");
}

qint64 JsonValue::toInteger() const
{
    if (const qint64 *value = std::get_if<qint64>(&_data)) {
        return *value;
    }
    failWrongType("an integer");
}

double JsonValue::toDouble() const
{
    if (const double *value = std::get_if<double>(&_data)) {
        return *value;
    }
    if (const qint64 *value = std::get_if<qint64>(&_data)) {
        // Widening to double rounds integers beyond 2^53 to the nearest representable value.
        return double(*value);
    }
    // An out-of-range integer gives the double stored with it; its token is not parsed again.
    if (const OutOfRangeIntegerData *value = std::get_if<OutOfRangeIntegerData>(&_data)) {
        return value->value;
    }
    failWrongType("a number");
}

const QByteArray &JsonValue::integerToken() const
{
    if (const OutOfRangeIntegerData *value = std::get_if<OutOfRangeIntegerData>(&_data)) {
        return value->token;
    }
    failWrongType("an out-of-range integer");
}

const QString &JsonValue::toString() const
{
    if (const QString *value = std::get_if<QString>(&_data)) {
        return *value;
    }
    failWrongType("a string");
}

const JsonArray &JsonValue::toArray() const
{
    if (const JsonArray *value = std::get_if<JsonArray>(&_data)) {
        return *value;
    }
    failWrongType("an array");
}

const JsonObject &JsonValue::toObject() const
{
    if (const JsonObject *value = std::get_if<JsonObject>(&_data)) {
        return *value;
    }
    failWrongType("an object");
}

void JsonValue::setOutOfRangeInteger(quint64 value)
{
    // Only unsigned values above int64's maximum get here; 2^64 - 1 keeps the token
    // 18446744073709551615 and the double 2^64.
    _data = OutOfRangeIntegerData{QByteArray::number(value), double(value)};
}

bool operator==(const JsonValue &left, const JsonValue &right)
{
    // Different kinds are never equal, so the integer 2 differs from the decimal 2.0.
    if (left._data.index() != right._data.index()) {
        return false;
    }
    if (const double *value = std::get_if<double>(&left._data)) {
        // Comparing bit patterns also makes a NaN equal to a NaN with the same bits, which plain
        // double comparison would not.
        return std::bit_cast<quint64>(*value) == std::bit_cast<quint64>(std::get<double>(right._data));
    }
    // The other alternatives use their own equality: out-of-range integers compare by token alone,
    // and arrays and objects compare their elements in turn.
    return left._data == right._data;
}

} // namespace lunveris
