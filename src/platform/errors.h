#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace lunveris {

/// Base of the system's failures: a fixed English message that tests compare exactly and
/// screens never show (they map the failure type to a translated text).
class Error : public std::exception {
public:
    explicit Error(QString message) : _message(std::move(message)), _utf8(_message.toUtf8()) {}
    const QString &message() const noexcept { return _message; }
    const char *what() const noexcept override { return _utf8.constData(); }

private:
    QString _message;
    QByteArray _utf8;
};

/// A strict reader met the first violation of its format.
class FormatError : public Error {
public:
    using Error::Error;
};

/// Throws FormatError with message: where a strict reader's path ends at a violation.
[[noreturn]] inline void failFormat(QString message)
{
    throw FormatError(std::move(message));
}

/// The same for a message written as a UTF-16 literal.
[[noreturn]] inline void failFormat(const char16_t *message)
{
    throw FormatError(QString::fromUtf16(message));
}

/// An operation was used in a state that does not allow it.
class StateError : public Error {
public:
    using Error::Error;
};

/// A caller passed an argument that the operation refuses; argumentName() names the parameter.
class ArgumentError : public Error {
public:
    ArgumentError(QString argumentName, QString message)
        : Error(std::move(message)), _argumentName(std::move(argumentName))
    {
    }
    const QString &argumentName() const noexcept { return _argumentName; }

private:
    QString _argumentName;
};

/// The file system or another platform facility failed.
class IoError : public Error {
public:
    using Error::Error;
};

} // namespace lunveris
