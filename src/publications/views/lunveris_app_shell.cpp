/*
 * Builds the frame of the library home around an account control and a page body that it takes
 * over, and rebuilds that whole frame when the width crosses a layout or label threshold or when
 * the translations change. arrange picks the layout and label visibility from the last known width
 * and calls rebuild only when one of them changed, or when forced. rebuild moves the kept account
 * control and body back onto the shell, drops the old frame, builds a rail or compact frame, and
 * puts focus back where it was. Both builders share addHeaderControls and makeControl, so the
 * language and settings controls are made afresh on every rebuild. The private widgets at the top
 * paint themselves from colours and fonts handed to them.
 */
#include "publications/views/lunveris_app_shell.h"

#include "design/lunveris_metrics.h"
#include "design/lunveris_reader_design.h"
#include "design/views/lunveris_design_context.h"
#include "design/views/lunveris_icons.h"
#include "i18n/reader_interface_languages.h"
#include "i18n/reader_localizations.h"
#include "i18n/reader_resource_id.h"
#include "platform/detach.h"
#include "platform/errors.h"
#include "ui/accessible_presentation.h"
#include "ui/focus_within.h"
#include "ui/icon_text_button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

namespace lunveris {

namespace {

const QString brandImage = QStringLiteral(":/assets/branding/lunveris-navigation-head.png");
// The mark label is fixed to this size, and the brand image is scaled into it with its aspect
// ratio kept.
constexpr QSize brandMarkSize(32, 44);
constexpr int controlIconSize = 20;
// Caps handed to setMaximumLabelWidth, so a long translated label cannot push the header controls
// apart.
constexpr int languageLabelWidth = 140;
constexpr int settingsLabelWidth = 120;
constexpr int applicationHeaderHeight = 64;
constexpr int destinationHeight = LunverisMetrics::controlHeight;
constexpr qreal shellCornerRadius = LunverisMetrics::controlRadius;
constexpr qreal destinationTint = LunverisMetrics::hoverOpacity;

/// Text on up to maximumLines lines, the last one cut with an ellipsis where the text does not fit.
class ElidedText final : public QWidget {
public:
    // Height-for-width is turned on only when more than one line is allowed, so a wrapping title
    // gets its height from heightForWidth, while a single-line one keeps the height of one line
    // from sizeHint.
    ElidedText(QString text, const QFont &font, QColor colour, int maximumLines, QWidget *parent)
        : QWidget(parent), _text(std::move(text)), _colour(std::move(colour)), _maximumLines(maximumLines)
    {
        setFont(font);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(maximumLines > 1);
        setSizePolicy(policy);
    }

    const QString &text() const { return _text; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics = fontMetrics();
        // The preferred width is the whole text on one line, one pixel wider than its advance; the
        // height is one line.
        return {metrics.horizontalAdvance(_text) + 1, metrics.height()};
    }

    QSize minimumSizeHint() const override
    {
        // About three average characters wide at least, so a layout can squeeze the text down to
        // little more than an ellipsis.
        return {fontMetrics().averageCharWidth() * 3, fontMetrics().height()};
    }

    bool hasHeightForWidth() const override { return _maximumLines > 1; }

    int heightForWidth(int width) const override
    {
        // Line count times line height. For example, a title that wraps onto two lines with a
        // 20-pixel line height asks for 40.
        return static_cast<int>(lines(width).size()) * fontMetrics().height();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(_colour);
        painter.setLayoutDirection(layoutDirection());
        const QFontMetrics metrics = fontMetrics();
        const auto alignment =
            int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter)) |
            Qt::TextSingleLine;
        const QList<QString> shown = lines(width());
        // Centres the block of lines vertically when the widget is taller than the lines need.
        const int top = (height() - static_cast<int>(shown.size()) * metrics.height()) / 2;
        for (qsizetype index = 0; index < shown.size(); ++index) {
            const QRect line(0, top + static_cast<int>(index) * metrics.height(), width(), metrics.height());
            painter.drawText(line, alignment, shown[index]);
        }
    }

private:
    /// The lines shown at width, the last one elided.
    QList<QString> lines(int width) const
    {
        const QFontMetrics metrics = fontMetrics();
        // With one line allowed, or no usable width yet, the whole text is elided onto a single
        // line. A negative width is clamped to 0.
        if (_maximumLines <= 1 || width <= 0) {
            return {metrics.elidedText(_text, Qt::ElideRight, std::max(width, 0))};
        }
        QTextLayout layout(_text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(layoutDirection());
        layout.setTextOption(option);
        QList<QString> result;
        layout.beginLayout();
        // Lines are laid out one at a time. Once maximumLines - 1 lines have been taken, the rest
        // of the text from the current line's start is elided onto the last line. With 2 lines
        // allowed, the first line wraps at a word and the second holds everything else, cut with
        // an ellipsis.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (static_cast<int>(result.size()) == _maximumLines - 1) {
                result.append(metrics.elidedText(_text.mid(line.textStart()), Qt::ElideRight, width));
                break;
            }
            // Trimming drops the space left at the wrap point, so it does not shift the line.
            result.append(_text.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        // If the layout made no line, one empty line keeps the height at one line instead of zero.
        if (result.isEmpty()) {
            result.append(QString());
        }
        return result;
    }

    QString _text;
    QColor _colour;
    int _maximumLines;
};

/// A band filled with one colour and, optionally, a line of another colour on one of its edges.
class Band final : public QWidget {
public:
    enum class Edge { none, bottom, end };

    Band(QColor fill, QColor line, Edge edge, QWidget *parent)
        : QWidget(parent), _fill(std::move(fill)), _line(std::move(line)), _edge(edge)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), _fill);
        switch (_edge) {
        case Edge::none:
            break;
        case Edge::bottom:
            // A one-pixel line along the bottom edge.
            painter.fillRect(QRect(0, height() - 1, width(), 1), _line);
            break;
        case Edge::end:
            // The end edge faces the content: right in left-to-right layouts, left otherwise.
            painter.fillRect(QRect(isRightToLeft() ? 0 : width() - 1, 0, 1, height()), _line);
            break;
        }
    }

private:
    QColor _fill;
    QColor _line;
    Edge _edge;
};

/// The one navigation destination, shown as the selected one. It has no action: the home page is
/// the only destination.
class ActiveDestination final : public QAbstractButton {
public:
    // Checkable and checked so that it is presented as the selected destination. It takes no
    // focus, since pressing it does nothing.
    ActiveDestination(const QString &label, const LunverisSemanticColors &colours, QWidget *parent)
        : QAbstractButton(parent), _colours(colours)
    {
        setObjectName(QStringLiteral("lunveris-navigation"));
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        setChecked(true);
        setFocusPolicy(Qt::NoFocus);
        setFont(LunverisReaderDesign::theme().font(LunverisTextRole::largeLabel, font()));
        setIcon(lunverisIcon(LunverisIconGlyph::library, colours.accent));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessiblePresentation(this, {QAccessible::Button, true, false});
    }

    QSize sizeHint() const override
    {
        // Padding on both sides, the icon, the gap and the full text. The height is at least
        // destinationHeight, or the text height plus 16 when that is larger.
        return {horizontalPadding * 2 + controlIconSize + gap + fontMetrics().horizontalAdvance(text()),
                std::max(destinationHeight, fontMetrics().height() + 16)};
    }

    QSize minimumSizeHint() const override
    {
        // The minimum keeps only the padding and the icon, so the label is elided rather than
        // making the rail wider.
        return {horizontalPadding * 2 + controlIconSize, sizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), shellCornerRadius, shellCornerRadius);
        // The whole rounded shape is tinted with the accent at the hover opacity.
        painter.fillPath(shape, withOpacity(_colours.accent, destinationTint));
        // The accent line on the start edge, inside the rounded shape.
        painter.save();
        painter.setClipPath(shape);
        // A two-pixel bar: the left edge in left-to-right layouts, the right edge otherwise. The
        // clip makes it follow the rounded corners.
        painter.fillRect(QRect(isRightToLeft() ? width() - 2 : 0, 0, 2, height()), _colours.accent);
        painter.restore();

        const Qt::LayoutDirection direction = layoutDirection();
        QRect content = rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0);
        const QRect iconBox(content.x(), (height() - controlIconSize) / 2, controlIconSize, controlIconSize);
        // visualRect mirrors the icon box in right-to-left layouts, so the icon always stands at
        // the start side.
        icon().paint(&painter, QStyle::visualRect(direction, rect(), iconBox));
        // The text box begins after the icon and the gap, and its text is elided to whatever width
        // remains.
        content.setLeft(content.left() + controlIconSize + gap);
        const QRect textBox = QStyle::visualRect(direction, rect(), content);
        painter.setPen(_colours.textPrimary);
        painter.setLayoutDirection(direction);
        painter.drawText(textBox,
                         int(QStyle::visualAlignment(direction, Qt::AlignLeft | Qt::AlignVCenter)) |
                             Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
    }

    // Left empty so that a click never unchecks it.
    void nextCheckState() override
    {
        // Always the selected destination.
    }

private:
    static constexpr int horizontalPadding = 12;
    static constexpr int gap = 8;
    LunverisSemanticColors _colours;
};

/// The brand image and title, announced as one heading.
QWidget *buildBrand(const QString &title, const LunverisSemanticColors &colours, QWidget *parent)
{
    // The container carries the title as its accessible name and is presented as the heading, so
    // the brand is one heading.
    auto *brand = new QWidget(parent);
    brand->setObjectName(QStringLiteral("lunveris-brand"));
    brand->setAccessibleName(title);
    setAccessiblePresentation(brand, {QAccessible::Heading, false, false});
    auto *row = new QHBoxLayout(brand);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto *mark = new QLabel(brand);
    mark->setObjectName(QStringLiteral("lunveris-brand-mark"));
    mark->setFixedSize(brandMarkSize);
    // The image is scaled to device pixels and then tagged with the ratio, so it stays sharp on
    // dense screens. At a ratio of 2, the 32×44 mark holds an image of up to 64×88 pixels.
    const qreal ratio = brand->devicePixelRatioF();
    QPixmap image(brandImage);
    // If the resource cannot be loaded, the mark stays empty but keeps its fixed size, so the
    // title does not move.
    if (!image.isNull()) {
        image = image.scaled(brandMarkSize * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        image.setDevicePixelRatio(ratio);
        mark->setPixmap(image);
    }
    setAccessiblePresentation(mark, {QAccessible::Graphic, false, true});
    row->addWidget(mark, 0, Qt::AlignVCenter);

    // The title may wrap onto two lines and takes the row's remaining width (stretch 1).
    auto *text = new ElidedText(title, LunverisReaderDesign::theme().font(LunverisTextRole::smallHeadline),
                                colours.navigationForeground, 2, brand);
    setAccessiblePresentation(text, {QAccessible::StaticText, false, true});
    row->addWidget(text, 1, Qt::AlignVCenter);
    return brand;
}

// The page title is a single elided line in the medium headline font.
QWidget *buildPageTitle(const QString &title, const QColor &colour, QWidget *parent)
{
    return new ElidedText(title, LunverisReaderDesign::theme().font(LunverisTextRole::mediumHeadline), colour,
                          1, parent);
}

} // namespace

// The unique pointers are released into QPointers, and both widgets are parented to the shell at
// once so that Qt owns them from here on.
LunverisAppShell::LunverisAppShell(ReaderLocalizations &localizations,
                                   std::unique_ptr<QWidget> accountControl, std::unique_ptr<QWidget> body,
                                   LunverisAppShellAction onOpenLanguage,
                                   LunverisAppShellAction onOpenSettings, QWidget *parent)
    : QWidget(parent)
    , _localizations(&localizations)
    , _onOpenLanguage(std::move(onOpenLanguage))
    , _onOpenSettings(std::move(onOpenSettings))
    , _accountControl(accountControl.release())
    , _body(body.release())
{
    setObjectName(QStringLiteral("lunveris-app-shell"));
    applyLunverisReaderDesign(this);
    // Held here until the frame takes them.
    if (_accountControl) {
        _accountControl->setParent(this);
    }
    if (_body) {
        _body->setParent(this);
    }
    _shellLayout = new QVBoxLayout(this);
    _shellLayout->setContentsMargins(0, 0, 0, 0);
    _shellLayout->setSpacing(0);
    // A change of language rebuilds the frame even when the layout stays the same, since every
    // text in it comes from the translations.
    connect(_localizations, &ReaderLocalizations::changed, this, [this] { arrange(true); });
    // The first build runs before any width is known, so it is always the compact layout without
    // labels.
    arrange(true);
}

LunverisAppShell::~LunverisAppShell() = default;

LunverisAppShell::Texts LunverisAppShell::currentTexts() const
{
    // The localizations are held through a QPointer. Once that object is gone, every text is
    // empty.
    if (!_localizations) {
        return {};
    }
    const ReaderLocalizations &localizations = *_localizations;
    const QString &preference = localizations.preference();
    // The destination label and the page title use the same string. The language label is the
    // "system" string while the preference is the system one, and otherwise the name of the chosen
    // language.
    return Texts{
        readerText(&localizations, u"reader.app_title"),
        readerText(&localizations, u"reader.account_library"),
        readerText(&localizations, u"reader.account_library"),
        preference == ReaderInterfaceLanguages::systemPreference
            ? readerText(&localizations, u"reader.system")
            : readerText(&localizations, ReaderResourceId::interfaceLanguageName(preference)),
        readerText(&localizations, u"reader.settings"),
    };
}

void LunverisAppShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The width is recorded first, because arrange reads it. arrange(false) rebuilds only when a
    // threshold is crossed.
    _width = event->size().width();
    arrange(false);
}

void LunverisAppShell::arrange(bool force)
{
    // An unknown width counts as narrow, and as too narrow for the compact header's labels.
    const Layout layout = _width && *_width >= railLayoutWidth ? Layout::rail : Layout::compact;
    const bool showLabels = layout == Layout::rail || (_width && *_width >= compactLabelWidth);
    // For example, resizing from 800 to 850, when both widths lie on the same side of
    // railLayoutWidth and of compactLabelWidth, changes neither value and keeps the frame.
    if (!force && _frame != nullptr && layout == _layout && showLabels == _showLabels) {
        return;
    }
    _layout = layout;
    _showLabels = showLabels;
    rebuild();
}

void LunverisAppShell::rebuild()
{
    // Focus inside the old frame comes back to the same control in the new one.
    QPointer<QWidget> focused = QApplication::focusWidget();
    // Only focus inside the shell is restored; focus elsewhere in the window is left alone.
    const bool hadFocus = focused && isAncestorOf(focused);
    // The object name serves as the key to find the matching control in the new frame.
    const QString focusedKey = hadFocus ? focused->objectName() : QString();

    // The kept widgets go back onto the shell before the old frame is dropped. Deleting the frame
    // would otherwise delete them as its children.
    if (_accountControl) {
        _accountControl->setParent(this);
    }
    if (_body) {
        _body->setParent(this);
    }
    if (_frame != nullptr) {
        _shellLayout->removeWidget(_frame);
        // Out of the tree at once, so no key is found twice; deleted once its events are done.
        _frame->hide();
        _frame->setParent(nullptr);
        _frame->deleteLater();
        _frame = nullptr;
    }
    // Both controls lived in the old frame, so their pointers are cleared until the builders set
    // them again.
    _languageControl = nullptr;
    _settingsControl = nullptr;

    const Texts texts = currentTexts();
    _frame = _layout == Layout::rail ? buildRail(texts) : buildCompact(texts);
    _shellLayout->addWidget(_frame);
    if (_accountControl) {
        _accountControl->show();
    }
    if (_body) {
        _body->show();
    }
    // Applies the new layout at once, before focus is given back.
    _shellLayout->activate();

    if (hadFocus) {
        // A focused widget that is still inside the shell (the body or the account control, which
        // survive) gets focus directly. A control from the dropped frame is no longer a
        // descendant, so it is looked up by key in the new frame.
        QWidget *target = focused && isAncestorOf(focused) ? focused.data() : nullptr;
        if (target == nullptr && !focusedKey.isEmpty()) {
            target = findChild<QWidget *>(focusedKey);
        }
        if (target != nullptr) {
            target->setFocus(Qt::OtherFocusReason);
        }
    }
}

IconTextButton *LunverisAppShell::makeControl(QWidget *parent, const QString &key, LunverisIconGlyph glyph,
                                              const QString &label, int maximumLabelWidth,
                                              const LunverisAppShellAction &action)
{
    const LunverisSemanticColors &colours = lunverisColors(this);
    auto *control = new IconTextButton(parent);
    control->setObjectName(key);
    control->setFont(LunverisReaderDesign::theme().font(LunverisTextRole::largeLabel, control->font()));
    control->setIcon(lunverisIcon(glyph, colours.accent));
    control->setMaximumLabelWidth(maximumLabelWidth);
    control->setShowLabel(_showLabels);
    control->setLabel(label);
    // A control without an action is shown disabled.
    control->setEnabled(static_cast<bool>(action));
    // The click handler runs the action only while the control still exists. It passes the control
    // so that a popup can anchor to it, and hands the returned task to detach along with the
    // control's key.
    QPointer<IconTextButton> guarded(control);
    connect(control, &IconTextButton::clicked, this, [action, guarded, key] {
        if (guarded && action) {
            detach(action(guarded.data()), key);
        }
    });
    return control;
}

QWidget *LunverisAppShell::buildRail(const Texts &texts)
{
    // The rail is a fixed-width band at the start side with a line on its end edge. Beside it, a
    // content column holds the header band above the body.
    const LunverisSemanticColors &colours = lunverisColors(this);
    auto *frame = new QWidget(this);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *rail = new Band(colours.navigationBackground, colours.surface, Band::Edge::end, frame);
    rail->setObjectName(QStringLiteral("lunveris-navigation-rail"));
    rail->setFixedWidth(railWidth);
    auto *railColumn = new QVBoxLayout(rail);
    railColumn->setContentsMargins(16, 24, 16, 24);
    railColumn->setSpacing(0);
    railColumn->addWidget(buildBrand(texts.brandTitle, colours, rail));
    railColumn->addSpacing(32);
    railColumn->addWidget(new ActiveDestination(texts.destinationLabel, colours, rail));
    railColumn->addStretch(1);
    row->addWidget(rail);

    auto *content = new QWidget(frame);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new Band(colours.background, colours.surface, Band::Edge::bottom, content);
    header->setObjectName(QStringLiteral("lunveris-application-header"));
    header->setMinimumHeight(applicationHeaderHeight);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(LunverisMetrics::pagePadding, LunverisMetrics::spaceSmall,
                                  LunverisMetrics::pagePadding, 9);
    headerRow->setSpacing(0);
    // The title takes all spare width (stretch 1), which pushes the controls to the end of the
    // header.
    headerRow->addWidget(buildPageTitle(texts.pageTitle, colours.textPrimary, header), 1);
    headerRow->addSpacing(16);
    addHeaderControls(headerRow, header, texts);
    column->addWidget(header);
    // The body moves into the content column and fills it. Without a body, a stretch keeps the
    // header at the top.
    if (_body) {
        _body->setParent(content);
        column->addWidget(_body, 1);
    } else {
        column->addStretch(1);
    }
    row->addWidget(content, 1);
    return frame;
}

void LunverisAppShell::addHeaderControls(QBoxLayout *row, QWidget *header, const Texts &texts)
{
    // The pointers are stored so that languageControl and settingsControl return the controls of
    // the current frame.
    _languageControl =
        makeControl(header, QStringLiteral("lunveris-interface-language-control"),
                    LunverisIconGlyph::language, texts.languageLabel, languageLabelWidth, _onOpenLanguage);
    row->addWidget(_languageControl);
    row->addSpacing(8);
    _settingsControl =
        makeControl(header, QStringLiteral("lunveris-reader-settings-control"), LunverisIconGlyph::settings,
                    texts.settingsLabel, settingsLabelWidth, _onOpenSettings);
    row->addWidget(_settingsControl);
    if (_accountControl) {
        row->addSpacing(8);
        // The account control is moved into the new header on each rebuild and follows the
        // settings control.
        _accountControl->setParent(header);
        row->addWidget(_accountControl);
        // The account control is made before the shell, so its own stops stand earlier in the window's
        // chain; Tab follows the header's order on screen.
        chainTabOrder(QList<QWidget *>{_languageControl, _settingsControl} + tabStopsOf(_accountControl));
    }
}

QWidget *LunverisAppShell::buildCompact(const Texts &texts)
{
    const LunverisSemanticColors &colours = lunverisColors(this);
    auto *frame = new QWidget(this);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The compact header is a single band: the brand and controls on one row, a divider, then the
    // page title.
    auto *header = new Band(colours.navigationBackground, colours.surface, Band::Edge::none, frame);
    header->setObjectName(QStringLiteral("lunveris-compact-header"));
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 12, 16, 12);
    headerColumn->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(buildBrand(texts.brandTitle, colours, header), 1);
    row->addSpacing(8);
    addHeaderControls(row, header, texts);
    headerColumn->addLayout(row);
    headerColumn->addSpacing(8);
    // A band of height 1 with no edge line serves as the divider.
    auto *divider = new Band(colours.surface, colours.surface, Band::Edge::none, header);
    divider->setFixedHeight(1);
    headerColumn->addWidget(divider);
    headerColumn->addSpacing(12);
    QWidget *title = buildPageTitle(texts.pageTitle, colours.navigationForeground, header);
    // The title takes the key that the rail gives its active destination, and it is presented as
    // the heading in its place.
    title->setObjectName(QStringLiteral("lunveris-navigation"));
    title->setAccessibleName(texts.pageTitle);
    setAccessiblePresentation(title, {QAccessible::Heading, true, false});
    headerColumn->addWidget(title);
    column->addWidget(header);

    if (_body) {
        _body->setParent(frame);
        column->addWidget(_body, 1);
    } else {
        column->addStretch(1);
    }
    return frame;
}

} // namespace lunveris
