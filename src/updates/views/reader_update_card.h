#pragma once

#include "updates/reader_release_manifest.h"
#include "updates/reader_update_stage.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QProgressBar;
class QPushButton;

namespace lunveris {

class CircularProgressIndicator;
class PlainTextLabel;
class ReaderUpdateClient;
class ReaderUpdateInstallation;

/// The one place where the user checks for a reader release and installs it: the installed and the
/// latest version, a status row that assistive technology hears as a live region, a progress bar while
/// the installer downloads, and the buttons "check for updates", "install update" (only for a newer
/// release the client installs itself) and "cancel" (only while downloading).
///
/// Installing asks for a last confirmation in a dialog that only its buttons close, and quits the
/// reader once the installer runs. The installation belongs to the client while it runs: a card made
/// for a client that installs joins that installation (its stage, progress and cancel) instead of
/// starting another. When no card of it is left at the confirmation, the answer is no, so its files are
/// deleted and nothing starts. Element keys: "reader-update-card", "reader-update-progress".
class ReaderUpdateCard final : public QWidget {
    Q_OBJECT

public:
    /// Without a client the card makes its own with createReaderUpdateClient when it first needs one.
    /// It starts at available when release is newer than the installed build.
    ReaderUpdateCard(std::shared_ptr<ReaderUpdateClient> updateClient, QString installedVersion,
                     QString installedBuildNumber, std::optional<ReaderReleaseManifest> release,
                     QWidget *parent = nullptr);
    ~ReaderUpdateCard() override;

    ReaderUpdateStage stage() const { return _stage; }
    /// The installer's share downloaded so far, 0 to 1.
    double progress() const { return _progress; }
    bool updateFailed() const { return _updateFailed; }
    bool installerVerificationFailed() const { return _installerVerificationFailed; }
    /// The release shown and installed: the one handed in, then the result of every successful check.
    const std::optional<ReaderReleaseManifest> &release() const { return _release; }
    /// Whether an installation runs (downloading, verified or launching).
    bool isInstalling() const;
    /// Whether no check or installation was started on this card yet.
    bool isPristine() const { return !_used; }
    /// The client in use, made now when none was handed in.
    const std::shared_ptr<ReaderUpdateClient> &updateClient();

    /// Checks for a release, unless a check or an installation runs.
    void check();
    /// Installs the known release, only in available; joins the installation running on the client.
    void install();
    /// Cancels the running installation, if any.
    void cancel();

    /// Gives the keyboard focus to the first button, "check for updates".
    void focusFirstAction();

    /// What asks the application to quit once the installer runs (QCoreApplication::quit by default).
    void setQuitAction(std::function<void()> quit);

signals:
    /// The stage, the progress or a failure flag changed.
    void changed();

private:
    QCoro::Task<void> runCheck();
    /// Follows installation and shows its state now.
    void join(std::shared_ptr<ReaderUpdateInstallation> installation);
    /// Follows installation: its changes, its release and its confirmation.
    void attach(std::shared_ptr<ReaderUpdateInstallation> installation);
    void followInstallation();
    void setStage(ReaderUpdateStage stage);
    void refresh();
    void retranslate();

    std::shared_ptr<ReaderUpdateClient> _service;
    QString _installedVersion;
    QString _installedBuildNumber;
    std::optional<ReaderReleaseManifest> _release;
    ReaderUpdateStage _stage = ReaderUpdateStage::idle;
    double _progress = 0.0;
    bool _updateFailed = false;
    bool _installerVerificationFailed = false;
    bool _used = false;
    std::shared_ptr<ReaderUpdateInstallation> _installation;
    std::function<void()> _quit;
    QString _announcedStatus;

    PlainTextLabel *_installedLine = nullptr;
    PlainTextLabel *_latestLine = nullptr;
    QWidget *_statusRow = nullptr;
    CircularProgressIndicator *_spinner = nullptr;
    PlainTextLabel *_status = nullptr;
    QProgressBar *_progressBar = nullptr;
    QPushButton *_checkButton = nullptr;
    QPushButton *_installButton = nullptr;
    QPushButton *_cancelButton = nullptr;
};

/// The texts of the confirmation, looked up when the installation starts.
struct ReaderUpdateConfirmationTexts {
    QString title;
    QString message;
    QString cancel;
    QString install;
};

/// The confirmation's content: title, message, "cancel" (closes with false) and the filled "install
/// update" (closes with true). Element key "reader-update-confirmation".
class ReaderUpdateConfirmation final : public QWidget {
    Q_OBJECT

public:
    explicit ReaderUpdateConfirmation(const ReaderUpdateConfirmationTexts &texts, QWidget *parent = nullptr);

    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *installButton() const { return _install; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPushButton *_cancel = nullptr;
    QPushButton *_install = nullptr;
};

} // namespace lunveris
