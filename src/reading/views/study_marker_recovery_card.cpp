/*
 * Shared building blocks for the study-marker recovery pages: an accessibility factory that
 * reports headings as headings and cards as groupings, a card that paints its own rounded surface
 * and focus outline, factories for wrapping texts, buttons and the closing button row, and the
 * original-passage card and destination lines. The card and the lines create their labels in their
 * constructors, but they fill the translated texts only in retranslate. retranslate must therefore
 * run before they are shown, and again when the language changes. Labels for an optional title,
 * note or section exist only when that value is non-empty.
 */
#include "reading/views/study_marker_recovery_card.h"

#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "i18n/reader_interface_languages.h"
#include "i18n/reader_localizations.h"
#include "ui/flow_layout.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace lunveris {

namespace {

constexpr int cardRadius = LunverisMetrics::cardRadius;
// Inner padding of every card; lineGap spaces both the card's lines and the destination lines.
constexpr int cardPadding = 20;
constexpr int lineGap = 8;

/// A heading as a heading, a card as a named group, so that screen readers can jump between them.
class RecoveryAccessible final : public QAccessibleWidget {
public:
    RecoveryAccessible(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text kind) const override
    {
        // A heading's accessible name is its shown text, so it is announced by what it says. Every
        // other kind of text, and every role, falls back to the widget default.
        if (kind == QAccessible::Name && role() == QAccessible::Heading) {
            return static_cast<const QLabel *>(widget())->text();
        }
        return QAccessibleWidget::text(kind);
    }
};

// Qt calls this with the meta-object's class name, namespace included. Any class not listed gets
// nullptr, which leaves Qt's default interface in place.
QAccessibleInterface *recoveryAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("lunveris::StudyMarkerRecoveryHeading")) {
        return new RecoveryAccessible(static_cast<QWidget *>(object), QAccessible::Heading);
    }
    if (className == QLatin1String("lunveris::StudyMarkerRecoveryCard") ||
        className == QLatin1String("lunveris::StudyMarkerOriginalCard")) {
        return new RecoveryAccessible(static_cast<QWidget *>(object), QAccessible::Grouping);
    }
    return nullptr;
}

void installRecoveryAccessibleFactory()
{
    // A function-local static is initialised exactly once, so the factory is installed only once,
    // however many headings and cards are built.
    static const bool installed = [] {
        QAccessible::installFactory(recoveryAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Collapses a missing value and an empty one to an empty string, so callers test only isEmpty().
QString nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? *text : QString();
}

} // namespace

StudyMarkerRecoveryHeading::StudyMarkerRecoveryHeading(QWidget *parent) : StudyMarkerRecoveryText(parent)
{
    installRecoveryAccessibleFactory();
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Click focus only by default; setFocusable raises it to StrongFocus when the heading must
    // join the tab order.
    setFocusPolicy(Qt::ClickFocus);
}

void StudyMarkerRecoveryHeading::setFocusable(bool focusable)
{
    setFocusPolicy(focusable ? Qt::StrongFocus : Qt::ClickFocus);
}

StudyMarkerRecoveryCard::StudyMarkerRecoveryCard(QWidget *parent) : QFrame(parent), _content(new QVBoxLayout)
{
    installRecoveryAccessibleFactory();
    // The padded layout is set as the frame's own layout, so children added through content() sit
    // inside the painted surface.
    _content->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    _content->setSpacing(lineGap);
    setLayout(_content);
}

void StudyMarkerRecoveryCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = hasFocus();
    // The 3-wide focus pen is inset by 1.5 and the 1-wide pen by 0.5, so each stroke lies wholly
    // inside the widget.
    const qreal inset = focused ? 1.5 : 0.5;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cardRadius, cardRadius);
    painter.fillPath(path, palette().color(QPalette::Base));
    QPen pen(focused ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid));
    pen.setWidthF(focused ? 3 : 1);
    painter.setPen(pen);
    painter.drawPath(path);
}

void StudyMarkerRecoveryCard::focusInEvent(QFocusEvent *event)
{
    QFrame::focusInEvent(event);
    // Repaints on focus changes because paintEvent reads hasFocus().
    update();
}

void StudyMarkerRecoveryCard::focusOutEvent(QFocusEvent *event)
{
    QFrame::focusOutEvent(event);
    update();
}

QString studyMarkerRecoveryChapterLine(const QObject *context, std::optional<qint64> number,
                                       const QString &text)
{
    // Without a number, text fills the number placeholder itself. With number 3 and text "Intro",
    // the chapter string for 3 is followed by ": Intro".
    if (!number) {
        return readerText(context, u"reader.chapter", {{QStringLiteral("number"), text}});
    }
    return readerText(context, u"reader.chapter", {{QStringLiteral("number"), QString::number(*number)}}) +
           QStringLiteral(": ") + text;
}

void setStudyMarkerExcerptDirection(QWidget *label, QStringView languageCode)
{
    label->setLayoutDirection(ReaderInterfaceLanguages::isRtl(languageCode) ? Qt::RightToLeft
                                                                            : Qt::LeftToRight);
    // Pinned, so that the page's own direction does not reach it.
    label->setAttribute(Qt::WA_SetLayoutDirection);
}

PlainTextLabel *makeStudyMarkerRecoveryText(const QString &objectName, LunverisTextRole role)
{
    // Created without a parent; adding the label to a layout reparents it.
    auto *label = new StudyMarkerRecoveryText;
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setFont(LunverisReaderDesign::theme().font(role, label->font()));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFocusPolicy(Qt::ClickFocus);
    return label;
}

StudyMarkerRecoveryText::StudyMarkerRecoveryText(QWidget *parent) : PlainTextLabel(parent)
{
    alignToLayoutStart(Qt::AlignTop);
}

QPushButton *makeStudyMarkerRecoveryButton(const QString &objectName, const char *kind)
{
    auto *button = new QPushButton;
    button->setObjectName(objectName);
    // The kind travels in the lunverisButton property, which is set before styleLunverisControl
    // runs on the button.
    button->setProperty("lunverisButton", QString::fromLatin1(kind));
    button->setFocusPolicy(Qt::StrongFocus);
    button->setMinimumHeight(LunverisMetrics::controlHeight);
    styleLunverisControl(button);
    return button;
}

QWidget *makeStudyMarkerRecoveryButtonRow(const QList<QPushButton *> &buttons)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("study-marker-recovery-buttons"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *flow = new QWidget;
    auto *flowLayout = new FlowLayout(12, 12, flow);
    flowLayout->setContentsMargins(0, 0, 0, 0);
    for (QPushButton *button : buttons) {
        flowLayout->addWidget(button);
    }
    // The stretch comes before the buttons, so they gather at the row's end side; QHBoxLayout
    // mirrors this in right-to-left layouts.
    layout->addStretch(1);
    layout->addWidget(flow);
    return row;
}

StudyMarkerOriginalCardData
StudyMarkerOriginalCardData::fromViewData(const MergeStudyMarkerRecoveryViewData &viewData)
{
    // Merge data uses the language's label when there is one and falls back to its code.
    return StudyMarkerOriginalCardData{viewData.title,
                                       viewData.note,
                                       viewData.originalLanguageLabel.value_or(viewData.originalLanguageCode),
                                       viewData.originalLanguageCode,
                                       viewData.originalChapterId,
                                       viewData.originalChapterNumber,
                                       viewData.originalExcerpt};
}

StudyMarkerOriginalCardData
StudyMarkerOriginalCardData::fromViewData(const DeletedStudyMarkerRecoveryViewData &viewData)
{
    // Deleted-marker data passes the language code both as the shown text and as the direction's
    // code.
    return StudyMarkerOriginalCardData{viewData.title,        viewData.note,      viewData.languageCode,
                                       viewData.languageCode, viewData.chapterId, viewData.chapterNumber,
                                       viewData.excerpt};
}

StudyMarkerOriginalCard::StudyMarkerOriginalCard(StudyMarkerOriginalCardData data, QWidget *parent)
    : StudyMarkerRecoveryCard(parent), _data(std::move(data)), _heading(new StudyMarkerRecoveryHeading)
{
    setObjectName(QStringLiteral("study-marker-recovery-original"));
    _heading->setObjectName(QStringLiteral("study-marker-recovery-original-heading"));
    _heading->setFont(LunverisReaderDesign::theme().font(LunverisTextRole::mediumTitle, _heading->font()));
    content()->addWidget(_heading);
    // The title is created only when non-empty and set once here, since it is the marker's own
    // text and needs no translation.
    if (const QString title = nonEmpty(_data.title); !title.isEmpty()) {
        PlainTextLabel *label = makeStudyMarkerRecoveryText(
            QStringLiteral("study-marker-recovery-original-title"), LunverisTextRole::mediumBody);
        label->setText(title);
        QFont font = label->font();
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
        content()->addWidget(label);
    }
    // _note exists only for a non-empty note; retranslate dereferences _data.note only when _note
    // is set, which keeps that access valid.
    if (!nonEmpty(_data.note).isEmpty()) {
        _note = makeStudyMarkerRecoveryText(QStringLiteral("study-marker-recovery-original-note"));
        content()->addWidget(_note);
    }
    _language = makeStudyMarkerRecoveryText(QStringLiteral("study-marker-recovery-original-language"));
    content()->addWidget(_language);
    _chapter = makeStudyMarkerRecoveryText(QStringLiteral("study-marker-recovery-original-chapter"));
    content()->addWidget(_chapter);
    _excerpt = makeStudyMarkerRecoveryText(QStringLiteral("study-marker-recovery-original-excerpt"),
                                           LunverisTextRole::mediumBody);
    // The excerpt's direction follows the marker's language, not the page's.
    setStudyMarkerExcerptDirection(_excerpt, _data.languageCode);
    _excerpt->setContentsMargins(0, 4, 0, 0);
    content()->addWidget(_excerpt);
    // The stretch holds the lines at the top when the card is given more height than they need.
    content()->addStretch(1);
}

void StudyMarkerOriginalCard::retranslate()
{
    const QString heading = readerText(this, u"reader.marker_recovery.original_passage");
    _heading->setText(heading);
    // The translated heading is also the card's accessible name, which screen readers report with
    // its grouping role.
    setAccessibleName(heading);
    if (_note != nullptr) {
        _note->setText(readerText(this, u"reader.note") + QStringLiteral(": ") + *_data.note);
    }
    _language->setText(readerText(this, u"reader.language") + QStringLiteral(": ") + _data.languageText);
    _chapter->setText(studyMarkerRecoveryChapterLine(this, _data.chapterNumber, _data.chapterId));
    // A missing excerpt shows the translated "context unavailable" text instead.
    _excerpt->setText(_data.excerpt
                          ? *_data.excerpt
                          : readerText(this, u"reader.marker_recovery.original_context_unavailable"));
}

StudyMarkerDestinationLines::StudyMarkerDestinationLines(MergeStudyMarkerRecoveryViewData viewData,
                                                         QWidget *parent)
    : QWidget(parent), _viewData(std::move(viewData))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(lineGap);
    _language = makeStudyMarkerRecoveryText(QStringLiteral("study-marker-recovery-candidate-language"));
    layout->addWidget(_language);
    _chapter = makeStudyMarkerRecoveryText(QStringLiteral("study-marker-recovery-candidate-chapter"));
    layout->addWidget(_chapter);
    if (!nonEmpty(_viewData.candidateSection).isEmpty()) {
        _section = makeStudyMarkerRecoveryText(QStringLiteral("study-marker-recovery-candidate-section"));
        layout->addWidget(_section);
    }
    _excerpt = makeStudyMarkerRecoveryText(QStringLiteral("study-marker-recovery-candidate-excerpt"),
                                           LunverisTextRole::mediumBody);
    // The candidate's excerpt is passage text, not a translation, so it is set once here rather
    // than in retranslate.
    _excerpt->setText(_viewData.candidateExcerpt);
    _excerpt->setContentsMargins(0, 4, 0, 0);
    setStudyMarkerExcerptDirection(_excerpt, _viewData.candidateLanguageCode);
    layout->addWidget(_excerpt);
}

void StudyMarkerDestinationLines::retranslate()
{
    _language->setText(readerText(this, u"reader.language") + QStringLiteral(": ") +
                       _viewData.candidateLanguageLabel.value_or(_viewData.candidateLanguageCode));
    _chapter->setText(studyMarkerRecoveryChapterLine(this, _viewData.candidateChapterNumber,
                                                     _viewData.candidateChapterTitle));
    // _section exists only for a non-empty section, which makes the dereference below valid.
    if (_section != nullptr) {
        _section->setText(readerText(this, u"reader.marker_recovery.section") + QStringLiteral(": ") +
                          *_viewData.candidateSection);
    }
}

} // namespace lunveris
