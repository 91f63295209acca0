#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace lunveris {

class ReaderLocalizations;

/// Keeps a widget's texts in the interface language: runs retranslate once the widget lies below a
/// ReaderLocalizations (at once when it already does, else when it is next shown or re-parented) and
/// again whenever that context changes. The callback runs only while the context is there, so it may
/// look its texts up with readerText.
class Retranslator final : public QObject {
    Q_OBJECT

public:
    /// Owned by widget.
    Retranslator(QWidget *widget, std::function<void()> retranslate);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach();

    QWidget *_widget;
    std::function<void()> _retranslate;
    QPointer<ReaderLocalizations> _localizations;
    QMetaObject::Connection _connection;
};

} // namespace lunveris
