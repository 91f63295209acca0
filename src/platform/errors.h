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

/// An operation was used in a state that does not allow it.
class StateError : public Error {
public:
    using Error::Error;
};

/// The file system or another platform facility failed.
class IoError : public Error {
public:
    using Error::Error;
};

} // namespace lunveris
