#pragma once

#include "ui/pending_result.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace lunveris {

/// The consent dialog of the legacy migration: title "reader.migrate_publications", the message
/// "reader.migrate_publications_message" naming the languages of the editions that replace the legacy
/// copy, and the text buttons "reader.cancel" (no) and "reader.migrate_now" (yes).
///
/// A decline is final, so neither Escape nor a tap outside closes it: only "reader.cancel" declines.
/// "reader.migrate_now" has the focus when it opens, so that Return never declines by accident.
///
/// Element keys: "reader-migration-dialog", "reader-migration-dialog-title",
/// "reader-migration-dialog-message", "reader-migration-cancel" and "reader-migration-migrate-now".
class PublicationMigrationOfferDialog final : public QWidget {
    Q_OBJECT

public:
    /// languageCodes are the editions' languages, in catalog order; the message names each by its
    /// interface-language name ("reader.interface_language." + code), joined with ", ".
    explicit PublicationMigrationOfferDialog(QStringList languageCodes, QWidget *parent = nullptr);

    /// Shows the dialog over opener's window; true for "reader.migrate_now", false for "reader.cancel",
    /// nothing when the window closes it. A StateError when opener has no overlay host.
    static PendingResult<bool> open(QWidget *opener, QStringList languageCodes);

    QSize sizeHint() const override;

private:
    void _retranslate();
    void _answer(bool migrate);

    QStringList _languageCodes;
    QLabel *_title = nullptr;
    QLabel *_message = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_migrateNow = nullptr;
};

} // namespace lunveris
