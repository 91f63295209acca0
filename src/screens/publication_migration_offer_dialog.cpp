/*
 * Builds the migration consent dialog as a plain widget that lives inside an overlay host. The
 * constructor lays out a title, a message and two text buttons, and a Retranslator fills all their
 * texts from the stored language codes. The static open call hands ownership of a new dialog to
 * the opener's overlay host and returns the host's pending answer. Each button click goes through
 * _answer, which asks the host to close the overlay with true or false; a click does nothing when
 * no host can be found for the dialog.
 */
#include "screens/publication_migration_offer_dialog.h"

#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "i18n/reader_localizations.h"
#include "platform/errors.h"
#include "ui/overlay_host.h"
#include "ui/retranslator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lunveris {

namespace {

// Used on all four sides of the dialog and as the gap between the message and the buttons.
constexpr int migrationDialogPadding = LunverisMetrics::pagePadding;
// sizeHint asks for exactly this width, so the dialog prefers its full maximum width.
constexpr int migrationDialogMaximumWidth = 480;

// Builds a word-wrapping label named by key, with the theme's font for role derived from the
// label's current font and colour set as WindowText in the label's own palette.
QLabel *makeMigrationDialogLabel(QWidget *parent, const QString &key, LunverisTextRole role,
                                 const QColor &colour)
{
    auto *label = new QLabel(parent);
    label->setObjectName(key);
    // Plain text, so a translated string is shown as written and never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(LunverisReaderDesign::theme().font(role, label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Builds a push button named by key, marked with the "lunverisButton" property "text", then styled
// by styleLunverisControl.
QPushButton *makeMigrationDialogButton(QWidget *parent, const QString &key)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(key);
    button->setProperty("lunverisButton", QStringLiteral("text"));
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    styleLunverisControl(button);
    return button;
}

} // namespace

PublicationMigrationOfferDialog::PublicationMigrationOfferDialog(QStringList languageCodes, QWidget *parent)
    : QWidget(parent), _languageCodes(std::move(languageCodes))
{
    setObjectName(QStringLiteral("reader-migration-dialog"));
    applyLunverisReaderDesign(this);
    const LunverisSemanticColors &colours = lunverisColors(this);
    // The overlay paints the dialog's rounded surface from its Window and Mid colours.
    QPalette surface = palette();
    // The raised surface colour goes into all three colour groups, so the surface keeps its colour
    // when the window is inactive or the dialog is disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        surface.setColor(group, QPalette::Window, colours.raisedSurface);
    }
    setPalette(surface);
    setMaximumWidth(migrationDialogMaximumWidth);

    auto *column = new QVBoxLayout(this);
    // The bottom margin is spaceSmall less than the other three margins.
    column->setContentsMargins(migrationDialogPadding, migrationDialogPadding, migrationDialogPadding,
                               migrationDialogPadding - LunverisMetrics::spaceSmall);
    column->setSpacing(0);
    _title = makeMigrationDialogLabel(this, QStringLiteral("reader-migration-dialog-title"),
                                      LunverisTextRole::largeTitle, colours.textPrimary);
    column->addWidget(_title);
    column->addSpacing(LunverisMetrics::spaceLarge);
    _message = makeMigrationDialogLabel(this, QStringLiteral("reader-migration-dialog-message"),
                                        LunverisTextRole::mediumBody, colours.textMuted);
    column->addWidget(_message);
    column->addSpacing(migrationDialogPadding);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(LunverisMetrics::spaceSmall);
    // The stretch pushes both buttons to the end side of the row.
    actions->addStretch(1);
    _cancel = makeMigrationDialogButton(this, QStringLiteral("reader-migration-cancel"));
    actions->addWidget(_cancel);
    _migrateNow = makeMigrationDialogButton(this, QStringLiteral("reader-migration-migrate-now"));
    actions->addWidget(_migrateNow);
    column->addLayout(actions);
    // Tab moves from cancel to migrate now.
    setTabOrder(_cancel, _migrateNow);

    connect(_cancel, &QPushButton::clicked, this, [this] { _answer(false); });
    connect(_migrateNow, &QPushButton::clicked, this, [this] { _answer(true); });
    // The constructor sets no texts itself; they all come from _retranslate, which this
    // Retranslator runs.
    new Retranslator(this, [this] { _retranslate(); });
}

PendingResult<bool> PublicationMigrationOfferDialog::open(QWidget *opener, QStringList languageCodes)
{
    // A null opener counts as having no host, so both cases throw the same StateError.
    OverlayHost *host = opener != nullptr ? OverlayHost::of(opener) : nullptr;
    if (host == nullptr) {
        throw StateError(QStringLiteral("The migration dialog needs a window with an overlay host."));
    }
    // Created without a parent; the host takes ownership through the unique_ptr.
    auto dialog = std::make_unique<PublicationMigrationOfferDialog>(std::move(languageCodes));
    // Kept because dialog is moved into the host on the next line.
    PublicationMigrationOfferDialog *shown = dialog.get();
    PendingResult<bool> result =
        host->showDialog<bool>(std::move(dialog), DialogOptions{.dismissible = false});
    // Focus is set only after showDialog has placed the dialog in the window.
    shown->_migrateNow->setFocus(Qt::PopupFocusReason);
    return result;
}

QSize PublicationMigrationOfferDialog::sizeHint() const
{
    // Height comes from heightForWidth at that width, so the wrapped labels get the lines they
    // need.
    const int width = maximumWidth();
    return {width, heightForWidth(width)};
}

void PublicationMigrationOfferDialog::_answer(bool migrate)
{
    if (OverlayHost *host = OverlayHost::of(this)) {
        host->closeOverlay(this, migrate);
    }
}

void PublicationMigrationOfferDialog::_retranslate()
{
    // Each code becomes its interface-language name; an empty list yields an empty joined string.
    QStringList names;
    names.reserve(_languageCodes.size());
    for (const QString &code : _languageCodes) {
        names.append(readerText(this, QStringLiteral("reader.interface_language.") + code));
    }
    _title->setText(readerText(this, u"reader.migrate_publications"));
    _message->setText(readerText(this, u"reader.migrate_publications_message",
                                 {{QStringLiteral("languages"), names.join(QStringLiteral(", "))}}));
    _cancel->setText(readerText(this, u"reader.cancel"));
    _migrateNow->setText(readerText(this, u"reader.migrate_now"));
}

} // namespace lunveris
