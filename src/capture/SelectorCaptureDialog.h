#pragma once
// The dialog of selector capture: the page's address, the selectors, and a
// preview of the stories they make, which follows the typing. The page is
// built as a tree once, when it is given; every change of the settings
// matches that tree again, a moment after the last keystroke. The dialog
// fetches nothing itself: OnLoad asks its owner for the page at an address,
// and the owner answers with setPage() or setLoadError().
//
// Non-modal to its caller: open() returns at once, and accepted() or
// rejected() says how it ended. Every control is reached by keyboard:
// labels carry mnemonics, Enter is Capture, Escape is Cancel.

#include "capture/SelectorCapture.h"
#include "capture/StorySuggest.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class THtmlTree;

class TSelectorCaptureDialog : public QDialog {
public:
    // Stories the preview lists; the count says how many there are in all.
    static constexpr int previewRows = 50;
    // The wait after a keystroke before the preview is matched again: typing
    // runs no match per key, and the table follows within a tenth of a second.
    static constexpr int previewDelayMs = 40;

    explicit TSelectorCaptureDialog(QWidget* parent = nullptr);
    ~TSelectorCaptureDialog() override;

    QLineEdit* AddressEdit;
    QPushButton* LoadBtn;
    // In the order of TSelectorField.
    std::array<QLineEdit*, selectorFieldCount> SelectorEdits{};
    QPushButton* SuggestBtn;
    QCheckBox* KeepMarkupCheck;
    QCheckBox* ImageAsEnclosureCheck;
    QLineEdit* DateFormatEdit;
    QLineEdit* DateZoneEdit;
    QSpinBox* PagesSpin;
    QCheckBox* UnattendedCheck;
    QLabel* StatusLabel; // the count, or what is wrong
    QTableWidget* PreviewTable;
    QPushButton* CaptureBtn;
    QPushButton* CancelBtn;

    // Asked for the page at an address (Load, or Enter in the address).
    std::function<void(const QString& address)> OnLoad;

    // The page (decoded to UTF-8) at address: built as a tree, previewed.
    void setPage(const QString& address, std::string page);
    // The page could not be fetched: no preview, and why.
    void setLoadError(const QString& address, const QString& message);

    void setSettings(const TSelectorSettings& settings, bool unattended);
    TSelectorSettings settings() const;
    bool unattended() const;
    QString address() const;
    // The page as last given, and the stories of its preview.
    const std::string& page() const { return page_; }
    const TSelectorPage& preview() const { return preview_; }

    // Matches the page again now (the delayed preview calls this).
    void refreshPreview();
    // A change waits for its preview.
    bool previewPending() const;
    // Fills the selectors with the next proposal for the page.
    void SuggestBtnClick();

private:
    void buildDialog();
    void schedulePreview();
    void showStatus(const QString& text, bool problem);

    QTimer* previewTimer_;
    std::string page_;
    QString pageAddress_;
    std::unique_ptr<THtmlTree> tree_;
    TSelectorPage preview_;
    std::vector<TStorySuggestion> suggestions_;
    std::size_t nextSuggestion_ = 0;
    bool suggested_ = false;
};
