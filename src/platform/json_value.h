#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <type_traits>
#include <variant>

namespace lunveris {

class JsonValue;
struct JsonMember;

/// A JSON array: its items in document order.
using JsonArray = QList<JsonValue>;

/// A JSON object: members in document order, each key once (a repeated key keeps its first position
/// and takes the last value). Lookup by key is hashed once the object has more than a few dozen
/// members; the hash is kept up to date on every change, never built lazily, so const use from
/// several threads is safe. Pointers and iterators into the object are invalidated by any change.
class JsonObject {
public:
    using const_iterator = const JsonMember *;

    JsonObject() = default;
    /// Members in the given order; a key given twice behaves as insert() does.
    JsonObject(std::initializer_list<JsonMember> members);

    qsizetype size() const noexcept { return _members.size(); }
    bool isEmpty() const noexcept { return _members.isEmpty(); }

    bool contains(QAnyStringView key) const { return indexOf(key) >= 0; }
    /// The value of the member named key, or nullptr when there is none.
    const JsonValue *value(QAnyStringView key) const;
    /// The position of the member named key in document order, or -1.
    qsizetype indexOf(QAnyStringView key) const;
    /// The member at a position in document order; throws StateError outside 0 to size() - 1.
    const JsonMember &at(qsizetype index) const;

    /// Replaces the value of an existing member in place, or appends a new member at the end.
    void insert(QString key, JsonValue value);
    /// Removes the member named key, keeping the order of the others; false when there was none.
    bool remove(QAnyStringView key);

    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;

    /// Same members with equal values in the same order (order is part of the value: it is written).
    friend bool operator==(const JsonObject &left, const JsonObject &right);

private:
    friend class JsonReader;

    // Measured: a scan finds a key about as fast as the hash up to some 20 members and is still within
    // a factor of two at 32, while building the hash costs several times more per member than the
    // scan's duplicate check. Most objects are far smaller and never pay for an index.
    static constexpr qsizetype indexedSize = 32;

    qsizetype indexOfKey(QStringView key) const;
    void rebuildIndex();

    QList<JsonMember> _members;
    QHash<QString, qsizetype> _index; // key -> position; empty while the object is small

    // Values hold objects and are moved by their bytes (see the end of this header); so are both members.
    static_assert(QTypeInfo<QList<JsonMember>>::isRelocatable);
    static_assert(QTypeInfo<QHash<QString, qsizetype>>::isRelocatable);
};

/// One JSON value: null, boolean, integer, out-of-range integer, decimal, string, array or object.
/// Integers and decimals stay apart as the text had them: 2 is an integer, 2.0 and 2e0 are decimals.
class JsonValue {
public:
    /// The kinds of value; the order is fixed.
    enum class Type : quint8 {
        Null,
        Bool,
        Integer,           ///< a number token without fraction or exponent, within int64
        OutOfRangeInteger, ///< such a token beyond int64: its text and nearest double are kept
        Decimal,           ///< a number token with a fraction or an exponent, as a double
        String,            ///< UTF-16 text; lone surrogates are kept
        Array,
        Object,
    };

    JsonValue() noexcept = default;
    JsonValue(std::nullptr_t) noexcept {}
    JsonValue(bool value) noexcept : _data(value) {}
    /// Any integer type but bool and the character types; an unsigned value beyond int64 becomes an
    /// out-of-range integer.
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, wchar_t> &&
             !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>)
        JsonValue(T value)
    {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(qint64)) {
            if (value > static_cast<T>(std::numeric_limits<qint64>::max())) {
                setOutOfRangeInteger(static_cast<quint64>(value));
                return;
            }
        }
        _data = static_cast<qint64>(value);
    }
    /// A decimal; a non-finite one can be held but not written.
    JsonValue(double value) noexcept : _data(value) {}
    JsonValue(QString value) noexcept : _data(std::move(value)) {}
    JsonValue(QStringView value) : _data(value.toString()) {}
    JsonValue(QLatin1StringView value) : _data(QString(value)) {}
    /// UTF-8 text.
    JsonValue(const char *utf8) : _data(QString::fromUtf8(utf8)) {}
    JsonValue(const char16_t *utf16) : _data(QString::fromUtf16(utf16)) {}
    // Other pointers would silently become booleans.
    template <typename T> JsonValue(const T *) = delete;
    JsonValue(JsonArray value) noexcept : _data(std::move(value)) {}
    JsonValue(JsonObject value) noexcept : _data(std::move(value)) {}

    Type type() const noexcept { return static_cast<Type>(_data.index()); }
    bool isNull() const noexcept { return type() == Type::Null; }
    bool isBool() const noexcept { return type() == Type::Bool; }
    /// An integer within int64; an out-of-range integer is not one.
    bool isInteger() const noexcept { return type() == Type::Integer; }
    bool isOutOfRangeInteger() const noexcept { return type() == Type::OutOfRangeInteger; }
    bool isDecimal() const noexcept { return type() == Type::Decimal; }
    /// Any of the three number kinds.
    bool isNumber() const noexcept
    {
        return type() == Type::Integer || type() == Type::OutOfRangeInteger || type() == Type::Decimal;
    }
    bool isString() const noexcept { return type() == Type::String; }
    bool isArray() const noexcept { return type() == Type::Array; }
    bool isObject() const noexcept { return type() == Type::Object; }

    // The accessors below throw StateError when the value is of another kind.
    bool toBool() const;
    qint64 toInteger() const;
    /// Any number as a double: an integer widened, an out-of-range integer's nearest double.
    double toDouble() const;
    /// The token text of an out-of-range integer, as it was read (ASCII).
    const QByteArray &integerToken() const;
    const QString &toString() const;
    const JsonArray &toArray() const;
    const JsonObject &toObject() const;

    /// Same kind and content; decimals compare bit for bit (so -0.0 differs from 0.0), out-of-range
    /// integers by their token text.
    friend bool operator==(const JsonValue &left, const JsonValue &right);

private:
    friend class JsonReader;

    struct OutOfRangeIntegerData {
        QByteArray token;
        double value = 0;
        bool operator==(const OutOfRangeIntegerData &other) const { return token == other.token; }
    };

    void setOutOfRangeInteger(quint64 value);

    // The alternatives are in the order of Type.
    std::variant<std::monostate, bool, qint64, OutOfRangeIntegerData, double, QString, JsonArray, JsonObject>
        _data;

    // Values are moved by their bytes (see the end of this header), which holds while every alternative
    // is trivially copyable or moves so itself (JsonObject checks its own members).
    static_assert(std::is_trivially_copyable_v<std::monostate> && std::is_trivially_copyable_v<bool> &&
                  std::is_trivially_copyable_v<qint64> && std::is_trivially_copyable_v<double>);
    static_assert(QTypeInfo<QByteArray>::isRelocatable); // with a double, OutOfRangeIntegerData
    static_assert(QTypeInfo<QString>::isRelocatable);
    static_assert(QTypeInfo<JsonArray>::isRelocatable);
};

/// One member of a JSON object.
struct JsonMember {
    QString key;
    JsonValue value;

    friend bool operator==(const JsonMember &left, const JsonMember &right) = default;
};

inline JsonObject::const_iterator JsonObject::begin() const noexcept
{
    return _members.constData();
}

inline JsonObject::const_iterator JsonObject::end() const noexcept
{
    return _members.constData() + _members.size();
}

} // namespace lunveris

// Every alternative is a scalar or made of Qt's implicitly shared types, so moving the bytes moves the
// value (checked alternative by alternative in the classes); QList relies on it when it grows.
Q_DECLARE_TYPEINFO(lunveris::JsonValue, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(lunveris::JsonMember, Q_RELOCATABLE_TYPE);
