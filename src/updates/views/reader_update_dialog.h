#pragma once

#include "updates/reader_release_manifest.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>

class QPushButton;

namespace lunveris {

class ReaderRuntimePolicyController;
class ReaderUpdateCard;
class ReaderUpdateClient;

/// The update dialog's content: the update card for the release offered by the runtime policy, without
/// a title, and a close action. Closing is refused only while an installation runs, which is what keeps
/// the blocking screen's "retry" and "exit" reachable behind it.
class ReaderUpdateDialog final : public QWidget {
    Q_OBJECT

public:
    ReaderUpdateDialog(ReaderReleaseManifest release, std::shared_ptr<ReaderUpdateClient> updateClient,
                       QWidget *parent = nullptr);

    const ReaderReleaseManifest &release() const { return _release; }
    const std::shared_ptr<ReaderUpdateClient> &updateClient() const { return _updateClient; }

    /// Whether an installation runs (the card downloads, is verified or launches), during which the
    /// dialog stays.
    bool isInstalling() const;

    ReaderUpdateCard *card() const { return _card; }

    /// Closes the dialog without a result unless an installation runs; false when it stays.
    bool close();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void retranslate();

    ReaderReleaseManifest _release;
    std::shared_ptr<ReaderUpdateClient> _updateClient;
    ReaderUpdateCard *_card = nullptr;
    QPushButton *_closeButton = nullptr;
};

/// Shows the update dialog for the decision's release above the window's pages or blocking screen,
/// and completes when it has closed; does nothing when the decision offers no release. A tap outside
/// closes it only in optionalUpdate, where the reader stays usable behind it; Escape and its close
/// action close it in every state. opener must lie in a window with an overlay host.
QCoro::Task<void> showReaderUpdateDialog(QWidget *opener, const ReaderRuntimePolicyController &controller,
                                         std::shared_ptr<ReaderUpdateClient> updateClient);

} // namespace lunveris
