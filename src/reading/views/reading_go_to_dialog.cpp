/*
 * Builds the go-to dialog and shows it through the window's overlay host. The constructor fills a
 * chapter drop-down sorted by chapter order, a percentage field, a disabled page label, and cancel
 * and go buttons, and retranslate sets their texts. Go, or Return in the field, calls submit,
 * which parses the field and keeps the dialog open for an out-of-range number. Otherwise submit
 * closes the overlay with the chosen chapter id and an optional percentage. Cancel dismisses the
 * dialog without a result.
 */
#include "reading/views/reading_go_to_dialog.h"

#include "design/lunveris_metrics.h"
#include "design/views/lunveris_design_context.h"
#include "i18n/reader_localizations.h"
#include "platform/errors.h"
#include "publications/publication.h"
#include "reading/reading_go_to_percentage.h"
#include "reading/views/reading_overlay_parts.h"
#include "ui/overlay_host.h"
#include "ui/plain_text_label.h"
#include "ui/retranslator.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lunveris {

using namespace Qt::StringLiterals;

namespace {

constexpr int goToPadding = LunverisMetrics::pagePadding;
constexpr int goToWidth = 420;

} // namespace

ReadingGoToDialog::ReadingGoToDialog(const Publication &publication, const QString &languageCode,
                                     const QString &chapterId, const QWidget *context, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"reading-go-to-dialog"_s);
    carryReadingTheme(this, context, &LunverisSemanticColors::raisedSurface);
    const LunverisSemanticColors &colours = lunverisColors(this);
    // The width is capped at 420 plus the padding on each side, and sizeHint uses this cap as its
    // preferred width.
    setMaximumWidth(goToWidth + 2 * goToPadding);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(goToPadding, goToPadding, goToPadding, goToPadding);
    column->setSpacing(12);
    _heading = readingOverlayLabel({}, LunverisTextRole::largeTitle, colours.textPrimary, this);
    column->addWidget(_heading);

    _chapter = new QComboBox(this);
    _chapter->setObjectName(u"reading-go-to-chapter"_s);
    QList<PublicationChapter> chapters = publication.chapters();
    // stable_sort keeps the publication's own order among chapters with equal order values.
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const PublicationChapter &left, const PublicationChapter &right) {
                         return left.order() < right.order();
                     });
    for (const PublicationChapter &chapter : chapters) {
        const std::optional<PublicationChapterContent> content = chapter.contentForLanguage(languageCode);
        // The item data holds the chapter id, which submit reads back; the shown text falls back
        // to that id when the chapter has no content in the reading language.
        _chapter->addItem(content ? content->title() : chapter.chapterId(), chapter.chapterId());
    }
    // findData gives -1 for an unknown chapterId, so the first chapter is selected instead.
    _chapter->setCurrentIndex(std::max(0, _chapter->findData(chapterId)));
    column->addWidget(_chapter);

    _fieldLabel = readingOverlayLabel({}, LunverisTextRole::largeLabel, colours.textMuted, this);
    column->addWidget(_fieldLabel);
    _percentage = new QLineEdit(this);
    _percentage->setObjectName(u"reading-go-to-percentage"_s);
    // This only hints input methods toward a numeric keyboard; the text is not checked until
    // submit.
    _percentage->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    styleLunverisControl(_percentage);
    _fieldLabel->setBuddy(_percentage);
    column->addWidget(_percentage);

    // A page entry without a function: packages carry no page numbers to go to.
    _page = readingOverlayLabel({}, LunverisTextRole::mediumBody, colours.textMuted, this);
    _page->setObjectName(u"reading-go-to-page"_s);
    _page->setEnabled(false);
    column->addWidget(_page);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    // The leading stretch pushes both buttons to the trailing edge, with cancel before go.
    actions->addStretch(1);
    _cancel = readingOverlayButton(u"reading-go-to-cancel"_s, {}, u"text"_s, this);
    _go = readingOverlayButton(u"reading-go-to-submit"_s, {}, u"filled"_s, this);
    actions->addWidget(_cancel);
    actions->addWidget(_go);
    column->addSpacing(12);
    column->addLayout(actions);

    connect(_cancel, &QPushButton::clicked, this, [this] {
        if (OverlayHost *host = OverlayHost::of(this)) {
            // Dismissing resolves the pending result with nothing.
            host->dismissOverlay(this);
        }
    });
    connect(_go, &QPushButton::clicked, this, [this] { submit(); });
    connect(_percentage, &QLineEdit::returnPressed, this, [this] { submit(); });
    retranslate(context);
    // Once shown, the texts follow the window's interface language.
    new Retranslator(this, [this] { retranslate(this); });
}

void ReadingGoToDialog::retranslate(const QObject *context)
{
    const QString goTo = readerText(context, u"reader.go_to");
    _heading->setText(goTo);
    _chapter->setAccessibleName(goTo);
    _fieldLabel->setText(readerText(context, u"reader.reading_percentage"));
    // The field's accessible name copies the label's text, so it must be set after the label.
    _percentage->setAccessibleName(_fieldLabel->text());
    _page->setText(readerText(context, u"reader.page"));
    _cancel->setText(readerText(context, u"reader.cancel"));
    // The heading, the drop-down's accessible name and the go button share one string.
    _go->setText(goTo);
}

PendingResult<ReadingGoToTarget> ReadingGoToDialog::open(QWidget *opener, const Publication &publication,
                                                         const QString &languageCode,
                                                         const QString &chapterId)
{
    // A null opener is treated like an opener whose window has no host.
    OverlayHost *host = opener != nullptr ? OverlayHost::of(opener) : nullptr;
    if (host == nullptr) {
        throw StateError(u"The go-to dialog needs a window with an overlay host."_s);
    }
    auto dialog = std::make_unique<ReadingGoToDialog>(publication, languageCode, chapterId, opener);
    ReadingGoToDialog *shown = dialog.get();
    PendingResult<ReadingGoToTarget> result =
        host->showDialog<ReadingGoToTarget>(std::move(dialog), DialogOptions{.openedFrom = opener});
    // Focus goes to the percentage field so the reader can type and press Return at once.
    shown->_percentage->setFocus(Qt::PopupFocusReason);
    return result;
}

bool ReadingGoToDialog::submit()
{
    // Any kind other than outOfRange closes the dialog; only the percentage kind sets
    // target.percentage.
    const ReadingGoToPercentage read = ReadingGoToPercentage::parse(_percentage->text());
    if (read.kind == ReadingGoToPercentage::Kind::outOfRange) {
        return false;
    }
    ReadingGoToTarget target;
    target.chapterId = _chapter->currentData().toString();
    if (read.kind == ReadingGoToPercentage::Kind::percentage) {
        target.percentage = read.value;
    }
    OverlayHost *host = OverlayHost::of(this);
    // Returns false when there is no host or the host does not close the overlay; the dialog then
    // stays open.
    return host != nullptr && host->closeOverlay(this, target);
}

QSize ReadingGoToDialog::sizeHint() const
{
    // The height is asked for at the capped width through QWidget's heightForWidth, which defers
    // to the layout.
    const int width = maximumWidth();
    return {width, heightForWidth(width)};
}

} // namespace lunveris
