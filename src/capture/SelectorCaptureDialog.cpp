/*
 * Hosts the selector editor: a page handed in through setPage or setLoadError, line edits for each
 * selector and the date rules, and a preview table filled by running captureBySelectors over a
 * tree built once per page. User edits restart a single-shot timer. refreshPreview, which every
 * setter also calls directly, stops that timer and recomputes everything from the widgets.
 * Suggestions are computed on first use for each page and cycled one per click, merged into the
 * widgets through setSettings. The Capture button reruns the preview and accepts only when it
 * yields stories.
 */
#include "capture/SelectorCaptureDialog.h"

#include "capture/HtmlTree.h"
#include "capture/SelectorItems.h"
#include "capture/SelectorMessages.h"
#include "capture/Selectors.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Decodes as UTF-8, the encoding the capture code works in.
QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string s(const QLineEdit* edit) {
    return edit->text().toStdString();
}

// The first characters of a summary, on one line.
constexpr int summaryStart = 120;

// Collapses runs of whitespace into single spaces, then cuts to length characters plus an
// ellipsis; a 200-character summary with summaryStart 120 shows 121 characters.
QString oneLine(const std::string& text, int length) {
    QString out = q(text).simplified();
    if (out.size() > length)
        out = out.left(length) + QChar(0x2026);
    return out;
}

} // namespace

TSelectorCaptureDialog::TSelectorCaptureDialog(QWidget* parent)
    : QDialog(parent), previewTimer_(new QTimer(this)) {
    // The widgets must exist before the connections below reach them.
    buildDialog();
    previewTimer_->setSingleShot(true);
    previewTimer_->setInterval(previewDelayMs);
    // The timer is single-shot and each edit restarts it, so a burst of keystrokes ends in one
    // preview once the delay passes without typing.
    connect(previewTimer_, &QTimer::timeout, this, [this] { refreshPreview(); });
    // textEdited fires only for user typing, not for setText, so the setters below refresh by
    // calling refreshPreview themselves.
    for (QLineEdit* edit : SelectorEdits)
        connect(edit, &QLineEdit::textEdited, this, [this] { schedulePreview(); });
    for (QLineEdit* edit : {DateFormatEdit, DateZoneEdit})
        connect(edit, &QLineEdit::textEdited, this, [this] { schedulePreview(); });
    // toggled also fires on setChecked; the timer it starts is stopped by the refreshPreview that
    // setSettings runs right after.
    for (QCheckBox* box : {KeepMarkupCheck, ImageAsEnclosureCheck})
        connect(box, &QCheckBox::toggled, this, [this] { schedulePreview(); });
    connect(SuggestBtn, &QPushButton::clicked, this, [this] { SuggestBtnClick(); });
    // Loading is left to OnLoad, which gets the trimmed typed address; the dialog's page changes
    // only through setPage or setLoadError.
    const auto load = [this] {
        if (OnLoad)
            OnLoad(AddressEdit->text().trimmed());
    };
    connect(LoadBtn, &QPushButton::clicked, this, load);
    connect(AddressEdit, &QLineEdit::returnPressed, this, load);
    connect(CaptureBtn, &QPushButton::clicked, this, [this] {
        // The stories made are the ones of the selectors as they stand now.
        refreshPreview();
        if (!preview_.Stories.empty())
            accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // With no page yet this only clears the status and disables Capture and Suggest.
    refreshPreview();
}

TSelectorCaptureDialog::~TSelectorCaptureDialog() = default;

void TSelectorCaptureDialog::buildDialog() {
    setWindowTitle(QStringLiteral("Capture by Selectors"));
    auto* top = new QVBoxLayout(this);

    AddressEdit = new QLineEdit(this);
    LoadBtn = new QPushButton(QStringLiteral("&Load"), this);
    // Only Capture is the default button; with autoDefault off, focusing the other buttons does
    // not make them the default.
    LoadBtn->setAutoDefault(false);
    auto* addressRow = new QHBoxLayout;
    auto* addressLabel = new QLabel(QStringLiteral("&Page:"), this);
    addressLabel->setBuddy(AddressEdit);
    addressRow->addWidget(addressLabel);
    addressRow->addWidget(AddressEdit, 1);
    addressRow->addWidget(LoadBtn);
    top->addLayout(addressRow);

    auto* form = new QFormLayout;
    // Both arrays follow TSelectorField order, and the loop pairs them with SelectorEdits by
    // index.
    static const char* const captions[selectorFieldCount] = {"&Item (one per story):",
                                                             "&Headline:",
                                                             "Lin&k:",
                                                             "&Summary:",
                                                             "&Date:",
                                                             "I&mage:",
                                                             "&Next page:"};
    static const char* const hints[selectorFieldCount] = {
        "The elements that each hold one story, e.g. article or li.post",
        "Empty: the text of the item's first link",
        "Empty: the item's first link",
        "Empty: no summary",
        "Empty: no date (the story is dated when first seen)",
        "Empty: no image",
        "Empty: the page's rel=\"next\" link"};
    for (std::size_t i = 0; i < selectorFieldCount; ++i) {
        SelectorEdits[i] = new QLineEdit(this);
        SelectorEdits[i]->setPlaceholderText(QString::fromLatin1(hints[i]));
        SelectorEdits[i]->setMaxLength(static_cast<int>(TSelector::maxLength));
        auto* label = new QLabel(QString::fromLatin1(captions[i]), this);
        label->setBuddy(SelectorEdits[i]);
        form->addRow(label, SelectorEdits[i]);
    }
    SuggestBtn = new QPushButton(QStringLiteral("Su&ggest"), this);
    SuggestBtn->setAutoDefault(false);
    SuggestBtn->setToolTip(QStringLiteral("Propose selectors from the page; again for the next"));
    form->addRow(QString(), SuggestBtn);

    DateFormatEdit = new QLineEdit(this);
    DateFormatEdit->setPlaceholderText(
        QStringLiteral("Empty: the usual forms, e.g. %d.%m.%Y %H:%M"));
    DateZoneEdit = new QLineEdit(this);
    DateZoneEdit->setPlaceholderText(QStringLiteral("Empty: UTC, e.g. +01:00 or EST"));
    auto* formatLabel = new QLabel(QStringLiteral("Date &format:"), this);
    formatLabel->setBuddy(DateFormatEdit);
    form->addRow(formatLabel, DateFormatEdit);
    auto* zoneLabel = new QLabel(QStringLiteral("Date &zone:"), this);
    zoneLabel->setBuddy(DateZoneEdit);
    form->addRow(zoneLabel, DateZoneEdit);

    KeepMarkupCheck = new QCheckBox(QStringLiteral("Keep the summary's &markup"), this);
    ImageAsEnclosureCheck = new QCheckBox(QStringLiteral("Image as &enclosure"), this);
    ImageAsEnclosureCheck->setToolTip(
        QStringLiteral("Unchecked: the image is shown at the top of the summary"));
    // Checked by default, matching TSelectorSettings' ImageAsEnclosure default.
    ImageAsEnclosureCheck->setChecked(true);
    auto* checks = new QHBoxLayout;
    checks->addWidget(KeepMarkupCheck);
    checks->addWidget(ImageAsEnclosureCheck);
    checks->addStretch(1);
    form->addRow(QString(), checks);

    PagesSpin = new QSpinBox(this);
    // Same bounds as the clamp in nextPageToRead and setSettings.
    PagesSpin->setRange(1, maxPages);
    PagesSpin->setValue(defaultPages);
    auto* pagesLabel = new QLabel(QStringLiteral("Pages to &read:"), this);
    pagesLabel->setBuddy(PagesSpin);
    form->addRow(pagesLabel, PagesSpin);
    UnattendedCheck = new QCheckBox(
        QStringLiteral("&Unattended runs capture this feed with these selectors"), this);
    UnattendedCheck->setChecked(true);
    form->addRow(QString(), UnattendedCheck);
    top->addLayout(form);

    StatusLabel = new QLabel(this);
    StatusLabel->setWordWrap(true);
    // Plain text, so selector text and error messages shown here are never read as markup.
    StatusLabel->setTextFormat(Qt::PlainText);
    top->addWidget(StatusLabel);

    // Four columns; refreshPreview fills the cells in this same order.
    PreviewTable = new QTableWidget(0, 4, this);
    PreviewTable->setHorizontalHeaderLabels({QStringLiteral("Headline"), QStringLiteral("Link"),
                                             QStringLiteral("Date"), QStringLiteral("Summary")});
    PreviewTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PreviewTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    PreviewTable->setWordWrap(false);
    PreviewTable->verticalHeader()->setVisible(false);
    PreviewTable->horizontalHeader()->setStretchLastSection(true);
    top->addWidget(PreviewTable, 1);

    CaptureBtn = new QPushButton(QStringLiteral("&Capture"), this);
    CaptureBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(CaptureBtn, QDialogButtonBox::AcceptRole);
    buttons->addButton(CancelBtn, QDialogButtonBox::RejectRole);
    top->addWidget(buttons);
    resize(760, 640);
}

void TSelectorCaptureDialog::setPage(const QString& address, std::string page) {
    page_ = std::move(page);
    pageAddress_ = address;
    AddressEdit->setText(address);
    // The page is stored before the tree is built from it, and the new tree replaces any previous
    // one.
    tree_ = std::make_unique<THtmlTree>(page_);
    // Suggestions belong to the old page, so they are reset for the new one.
    suggestions_.clear();
    suggested_ = false;
    nextSuggestion_ = 0;
    refreshPreview();
}

void TSelectorCaptureDialog::setLoadError(const QString& address, const QString& message) {
    page_.clear();
    pageAddress_ = address;
    AddressEdit->setText(address);
    // No tree means no preview and a disabled Suggest button.
    tree_.reset();
    suggestions_.clear();
    suggested_ = false;
    refreshPreview();
    // Comes after refreshPreview, which clears the status when there is no tree, so the error
    // stays shown.
    showStatus(q(selmsg::fill(selmsg::kNoPage, message.toStdString())), true);
}

void TSelectorCaptureDialog::setSettings(const TSelectorSettings& settings, bool unattended) {
    // Pointers in TSelectorField order, so one loop fills every SelectorEdits entry.
    const std::array<const std::string*, selectorFieldCount> texts = {
        &settings.Item, &settings.Headline, &settings.Link,    &settings.Summary,
        &settings.Date, &settings.Image,    &settings.NextPage};
    for (std::size_t i = 0; i < selectorFieldCount; ++i)
        SelectorEdits[i]->setText(q(*texts[i]));
    KeepMarkupCheck->setChecked(settings.KeepMarkup);
    ImageAsEnclosureCheck->setChecked(settings.ImageAsEnclosure);
    DateFormatEdit->setText(q(settings.DateRules.Format));
    DateZoneEdit->setText(q(settings.DateRules.Zone));
    // Stored values outside 1..maxPages are clamped before reaching the spin box.
    PagesSpin->setValue(std::clamp(settings.Pages, 1, maxPages));
    UnattendedCheck->setChecked(unattended);
    // setText does not emit textEdited, so the preview is refreshed directly.
    refreshPreview();
}

// Built from the widgets on every call; the preview, Capture and Suggest all read the settings
// through here.
TSelectorSettings TSelectorCaptureDialog::settings() const {
    TSelectorSettings out;
    const auto field = [this](TSelectorField f) {
        return s(SelectorEdits[static_cast<std::size_t>(f)]);
    };
    out.Item = field(TSelectorField::Item);
    out.Headline = field(TSelectorField::Headline);
    out.Link = field(TSelectorField::Link);
    out.Summary = field(TSelectorField::Summary);
    out.Date = field(TSelectorField::Date);
    out.Image = field(TSelectorField::Image);
    out.NextPage = field(TSelectorField::NextPage);
    out.KeepMarkup = KeepMarkupCheck->isChecked();
    out.ImageAsEnclosure = ImageAsEnclosureCheck->isChecked();
    out.DateRules = {s(DateFormatEdit), s(DateZoneEdit)};
    out.Pages = PagesSpin->value();
    return out;
}

bool TSelectorCaptureDialog::unattended() const {
    return UnattendedCheck->isChecked();
}

QString TSelectorCaptureDialog::address() const {
    // The address of the loaded page, not whatever is currently typed in the address edit.
    return pageAddress_;
}

bool TSelectorCaptureDialog::previewPending() const {
    // True while a typed change has not been previewed yet.
    return previewTimer_->isActive();
}

void TSelectorCaptureDialog::schedulePreview() {
    previewTimer_->start();
}

void TSelectorCaptureDialog::showStatus(const QString& text, bool problem) {
    StatusLabel->setText(text);
    StatusLabel->setStyleSheet(problem ? QStringLiteral("color: #b00000;") : QString());
}

void TSelectorCaptureDialog::refreshPreview() {
    // Stopping first cancels a pending timed refresh that this call already covers.
    previewTimer_->stop();
    preview_ = {};
    PreviewTable->setRowCount(0);
    CaptureBtn->setEnabled(false);
    SuggestBtn->setEnabled(tree_ != nullptr);
    if (!tree_) {
        showStatus(QString(), false);
        return;
    }
    const TSelectorSettings current = settings();
    // Checked here because compile parses Item even when blank, so a blank item gets a prompt
    // instead of a parse error; the whitespace set matches capture's blank().
    if (current.Item.find_first_not_of(" \t\r\n\f") == std::string::npos) {
        showStatus(QStringLiteral("Type an item selector, or take a suggestion."), false);
        return;
    }
    try {
        // Matches against the tree built once in setPage instead of reparsing page_.
        preview_ = captureBySelectors(*tree_, pageAddress_.toStdString(), current);
    } catch (const TSelectorSettingsError& e) {
        showStatus(q(e.what()), true);
        return;
    }
    const auto& stories = preview_.Stories;
    // At most previewRows rows are shown, while the status still counts every story.
    const int shown = std::min<int>(previewRows, static_cast<int>(stories.size()));
    PreviewTable->setRowCount(shown);
    for (int row = 0; row < shown; ++row) {
        const TSelectorStory& story = stories[static_cast<std::size_t>(row)];
        const QString cells[] = {oneLine(story.Headline, maxHeadlineBytes), q(story.Link),
                                 story.Date ? storyDateText(*story.Date) : QString(),
                                 oneLine(story.Summary, summaryStart)};
        for (int column = 0; column < 4; ++column)
            PreviewTable->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    const std::string count = std::to_string(stories.size());
    QString status = q(stories.size() > static_cast<std::size_t>(previewRows)
                           ? selmsg::fill(selmsg::kPreviewCount, count, std::to_string(previewRows))
                           : selmsg::fill(selmsg::kPreviewCountAll, count));
    bool problem = stories.empty();
    // A selector the user typed that found nothing is worth saying.
    for (std::size_t i = 0; i < selectorFieldCount - 1; ++i) {
        const auto field = static_cast<TSelectorField>(i);
        if (!SelectorEdits[i]->text().trimmed().isEmpty() && preview_.Found[i] == 0) {
            status += QStringLiteral(". ") +
                      q(selmsg::fill(selmsg::kFoundNothing, selectorFieldName(field)));
            problem = true;
        }
    }
    // Said only after Suggest was tried on this page and found nothing.
    if (suggested_ && suggestions_.empty())
        status += QStringLiteral(". ") + q(selmsg::kNoSuggestion);
    showStatus(status, problem);
    CaptureBtn->setEnabled(!stories.empty());
}

void TSelectorCaptureDialog::SuggestBtnClick() {
    if (!tree_)
        return;
    // Suggestions are computed on the first click for each page, from the raw page text, and kept
    // until setPage or setLoadError clears suggested_.
    if (!suggested_) {
        suggestions_ = suggestStories(page_);
        suggested_ = true;
        nextSuggestion_ = 0;
    }
    if (suggestions_.empty()) {
        refreshPreview();
        return;
    }
    // Cycles through the list: with three suggestions, clicks pick 0, 1, 2, then 0 again.
    const TStorySuggestion& proposal = suggestions_[nextSuggestion_ % suggestions_.size()];
    ++nextSuggestion_;
    // Only the six selectors from Item to Image are taken; NextPage, markup, image mode, date
    // rules and pages stay as the user set them.
    TSelectorSettings merged = settings();
    const TSelectorSettings& p = proposal.Settings;
    merged.Item = p.Item;
    merged.Headline = p.Headline;
    merged.Link = p.Link;
    merged.Summary = p.Summary;
    merged.Date = p.Date;
    merged.Image = p.Image;
    // Keeps the unattended choice as it is; setSettings also refreshes the preview.
    setSettings(merged, unattended());
}
