#pragma once

#include "updates/reader_access_decision.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace lunveris {

class ReaderRuntimePolicyController;
class ReaderUpdateClient;

/// The page shown instead of the reader's pages while the runtime policy refuses access: why, in a
/// title and a message per state, and what can be done about it: update (when the decision offers a
/// release the reader can install), check again, or quit. Drawn in the reader's dark design; its
/// content follows the controller's decision whenever it notifies.
class ReaderPolicyBlockingScreen final : public QWidget {
    Q_OBJECT

public:
    /// The controller must outlive the screen.
    ReaderPolicyBlockingScreen(ReaderRuntimePolicyController &controller,
                               std::shared_ptr<ReaderUpdateClient> updateClient, QWidget *parent = nullptr);

    /// The title and message identifiers of a state ("reader.runtime_verification_required" and its
    /// message for checking and for every state that is not blocking).
    static QStringView titleId(ReaderAccessState state);
    static QStringView messageId(ReaderAccessState state);

signals:
    /// "reader.exit_reader" was chosen; the application is asked to quit right after.
    void exitRequested();

private:
    void rebuild();
    void retranslate();
    void openUpdateDialog();

    ReaderRuntimePolicyController &_controller;
    std::shared_ptr<ReaderUpdateClient> _updateClient;
    QLabel *_title = nullptr;
    QLabel *_message = nullptr;
    QPushButton *_updateNow = nullptr;
    QPushButton *_retry = nullptr;
    QPushButton *_exit = nullptr;
};

} // namespace lunveris
