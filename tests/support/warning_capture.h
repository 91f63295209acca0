#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace lunveris::test {

/// Collects the warnings written while it lives (one at a time, on the test's thread).
class WarningCapture {
public:
    WarningCapture() : _previous(qInstallMessageHandler(&WarningCapture::handle)) { _active = this; }
    ~WarningCapture()
    {
        qInstallMessageHandler(_previous);
        _active = nullptr;
    }
    WarningCapture(const WarningCapture &) = delete;
    WarningCapture &operator=(const WarningCapture &) = delete;

    const QStringList &warnings() const { return _warnings; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg && _active != nullptr) {
            _active->_warnings.append(message);
        }
    }

    static inline WarningCapture *_active = nullptr;
    QtMessageHandler _previous;
    QStringList _warnings;
};

} // namespace lunveris::test
