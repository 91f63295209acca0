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
    /// The same warnings, each as "category: message".
    const QStringList &categorized() const { return _categorized; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg && _active != nullptr) {
            _active->_warnings.append(message);
            _active->_categorized.append(QString::fromUtf8(context.category) + QStringLiteral(": ") +
                                         message);
        }
    }

    static inline WarningCapture *_active = nullptr;
    QtMessageHandler _previous;
    QStringList _warnings;
    QStringList _categorized;
};

} // namespace lunveris::test
