#pragma once
// TForm1, the program's one window. It owns the feed document, every control
// and all program state. It is declared in blocks, one per area, each naming
// the handler file, <folder>/Form1<Area>.cpp, that defines the area's
// handlers and its wire<Area>() member, which connects the area's controls
// and events to them; a block holds the area's controls, handlers, helpers
// and state. The widgets are built in app/Form1Layout.cpp; app/Form1.cpp
// holds the constructor, the wiring table and the helpers every area shares.
// The controls keep the names of the window's original design; the glossary
// in docs/ARCHITECTURE.md explains those that do not say what they are.
//
// Public is what the program entry and the form tests reach; the rest is
// private (the handler files define members, which reach all of it).
//
// Handlers run on the UI thread only. Any handler may run nested inside
// another one that waits (an HTTP Get dispatches events), so handlers keep no
// pointers to tree nodes across calls except LastCurrentNode.

#include "app/CaptionPanel.h"
#include "app/HtmlView.h"
#include "capture/CaptureOutcome.h"
#include "capture/HtmlParser.h"
#include "capture/SelectorSettings.h"
#include "editing/MarkupText.h"
#include "editing/TopicDate.h"
#include "editing/TopicItem.h"
#include "feed/FeedFiles.h"
#include "feed/PodcastFields.h"
#include "net/HttpClient.h"
#include "publish/PublishOutcome.h"
#include "xml/XmlDom.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QStringList>
#include <QTemporaryFile>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

class Dialogs;
struct FeedFinding;
class TIniFile;
class TSelectorCaptureDialog;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QShortcut;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // arguments: the program's command line, the program name first.
    TForm1(Dialogs& dialogs, QStringList arguments, QWidget* parent = nullptr);
    ~TForm1() override;

signals:
    // An unattended run asks the program to end with this status.
    void programEndRequested(int status);

    // ---- The feed document and the helpers every area shares (app/Form1.cpp)
public:
    TXmlObjModel XMLObject;
    static constexpr int ChannelNodeData = 1000000;
    // Runs work as an entry point from Qt: a failure is shown, never propagated.
    void guarded(const std::function<void()>& work);
    // A page change made by the program: it neither asks nor follows up.
    void setActivePage(QWidget* page);
    QTreeWidgetItem* channelNode() const;
    QTreeWidgetItem* selectedNode() const;
    // Selects node (none when null) as a user selection would, running the
    // selection-changed handler.
    void selectNode(QTreeWidgetItem* node);
    static int nodeData(const QTreeWidgetItem* node);

private:
    Dialogs& dialogs() const { return dialogs_; }
    // Calls each area's wire<Area>().
    void wireHandlers();

    // Connects a signal to a handler, run inside the error guard. The handler
    // takes the signal's arguments, or as many of the leading ones as it
    // declares (none at all, for a click).
    template <typename Sender, typename Signal, typename Handler>
    void connectGuarded(Sender* sender, Signal signal, Handler handler) {
        connect(sender, signal, this, [this, handler](const auto&... arguments) {
            guarded([&] { callWithLeading<sizeof...(arguments)>(handler, arguments...); });
        });
    }
    template <std::size_t Count, typename Handler, typename... Arguments>
    void callWithLeading(Handler handler, const Arguments&... arguments) {
        using All = std::tuple<const Arguments&...>;
        const All all(arguments...);
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            if constexpr (std::is_invocable_v<Handler, TForm1*, std::tuple_element_t<I, All>...>) {
                std::invoke(handler, this, std::get<I>(all)...);
            } else {
                static_assert(Count > 0, "the handler takes none of the signal's arguments");
                if constexpr (Count > 0)
                    callWithLeading<Count - 1>(handler, arguments...);
            }
        }
        (std::make_index_sequence<Count>());
    }

    // One event case of an area: true when the event is consumed.
    using EventCase = bool (TForm1::*)(QEvent* event);
    // Routes the events of watched to an area's case (from wire<Area>()).
    void watchEvents(QObject* watched, EventCase eventCase);
    // A case that is told which control the event is for: one handler for
    // many controls, which it tells apart as its Sender.
    using SenderEventCase = bool (TForm1::*)(QObject* watched, QEvent* event);
    void watchEvents(QObject* watched, SenderEventCase eventCase);
    bool isWatched(const QObject* watched) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    Dialogs& dialogs_;
    QStringList arguments_;
    std::vector<std::pair<QObject*, EventCase>> eventCases_;
    std::vector<std::pair<QObject*, SenderEventCase>> senderEventCases_;

    // ---- Building the controls, one function per menu and page (app/Form1Layout.cpp)
private:
    void buildMenus(); // and the page control
    void buildFeedInfoPage();
    void buildTopicsPage();
    void buildPublishPage();
    void buildAboutPage();
    void buildPodcastControls(); // the Podcast tab and the topic editor's group

    // ---- Window: Help, pages, the frames of the Topics page, closing (app/Form1Window.cpp)
public:
    QAction* MHelp;
    QTabWidget* Page;
    QWidget* ChannelPage; // "Feed Info"
    QWidget* TopicsPage;
    QWidget* PublishPage;
    QWidget* AboutPage;
    // The Feed Info page's tabs
    QTabWidget* FeedTabs;
    QWidget* RequiredTab;
    QWidget* DetailsTab;
    QWidget* TimeTab;
    QWidget* LogoTab;
    // The Topics page: labels on top, the two halves, the bottom panel with
    // the viewing buttons (left) or the editing buttons (right)
    QFrame* TopPanel;
    QLabel* QViewLabel;
    QFrame* BottomPanel;
    QFrame* LeftPanel;
    QFrame* RightPanel;
    QFrame* QPanel; // left half: the topic fields, covered by the headline tree while viewing
    QPlainTextEdit* AboutMemo;

private:
    QWidget* CloudTab;
    QWidget* TextInputTab;
    QLabel* AViewLabel;
    QFrame* QTitlePanel;            // holds TopicPanel and QuestionPanel under the halves
    QFrame* APanel;                 // right half: headline memo, synopsis memo and preview
    QWidget* TopicsSplit = nullptr; // holds QPanel and APanel side by side
    void wireWindow();
    void FormCloseQuery(bool& CanClose);
    // Before the window closes or another feed is shown: a topic being
    // edited is saved or dropped as the user answers, and the field being
    // typed in is written as leaving it would. False when the user stays.
    bool settleEditing();
    void PageChanging(bool& AllowChange);
    void PageChange();
    void BottomPanelResize();
    void MHelpClick();
    // Ctrl+Tab (step 1) and Ctrl+Shift+Tab (step -1): the next or previous
    // page, unless the page may not change now.
    void switchPage(int step);
    bool PageTabsEvent(QEvent* event);
    bool PageEvent(QEvent* event);
    bool TopicsSplitEvent(QEvent* event);
    bool pageChangeRefused();
    void writeFocusedField();

protected:
    void closeEvent(QCloseEvent* event) override;

    // ---- Start-up: the program's paths and the start-up sequence (app/Form1Startup.cpp)
public:
    QString ProgramDirectory; // with a trailing separator
    QString FeedFilePath;
    QString BasePath;       // the feed file path without its last four characters
    QString BackupFilePath; // BasePath + ".bak"
    // True once the start-up sequence has run for the window on the screen.
    bool startedUp() const { return activated_; }

private:
    QDateTime StartTime; // local time the window was created; never refreshed
    void FormCreate();
    void FormActivate();
    // Loads the feed file into the feed document; when it does not load
    // cleanly, its bytes are kept beside it first so that no later save loses
    // them. False when they could not be kept: the file must not be written
    // over then.
    bool loadFeedFile(const QString& path);
    bool WindowExposeEvent(QEvent* event);
    void scheduleStartup();
    bool interactiveSession() const;
    QString commandLineArgument() const;
    bool startupScheduled_ = false;
    bool activated_ = false;
    // Why the feed file did not load cleanly at the last load; empty when it did.
    QString feedLoadProblem_;

protected:
    void showEvent(QShowEvent* event) override;

    // ---- Publication commands: the Publication menu (app/Form1PublicationCommands.cpp)
public:
    QMenu* MProject; // the Publication menu
    QAction* MPNew;
    QAction* MPOpen;
    QAction* MPSave;
    QAction* MPExit;

private:
    void wirePublicationCommands();
    void MPNewClick();
    void MPOpenClick();
    void MPSaveClick();
    void MPExitClick();
    // Makes path the feed file: the base and backup paths and the caption follow.
    void setFeedFilePath(const QString& path);
    // Makes a file that passed the feed check the feed file and shows it: the
    // steps Open and the download share. withCaptureMode also loads the feed
    // section's advanced capture switch.
    void openCheckedFeed(const QString& path, bool withCaptureMode);
    // The first topic selected and shown, the tree scrolled to it.
    void showFirstTopic();
    // TTL 0 and no skip hour or day checked, before another feed is shown.
    void clearSchedule();
    // The feed section's FTP login and publication name of the feed file;
    // an empty name falls back to the feed's own.
    void loadPublishingKeys(const TIniFile& settings);

    // ---- Feed file store: writes, the backup and Undo (feed/Form1FeedFileStore.cpp)
public:
    QPushButton* UndoBtn;
    // Writes the document to Path. The backup path gets the backup (see
    // SaveBackupFile). The feed file is written only over the file that was
    // loaded (see checkFeedFileUnchanged), and not at all while an
    // unattended run holds its writes back.
    void SaveXMLFile(const QString& Path);
    void FileCopy(const QString& Source, const QString& Destination);
    void UndoBtnClick();
    bool ValidTagsInFile(const QString& Path);

private:
    void wireFeedFileStore();
    // The backup a topic change takes first: the document as it stands, with
    // the feed file's permissions.
    void SaveBackupFile();
    void noteFeedFileState();
    bool feedFileChangedElsewhere() const;
    // Before the feed file is written over: when another program changed it
    // since, an unattended run throws, and the window asks whether to reload
    // it (the change made here is given up: the reload throws to end the
    // handler) or to overwrite it.
    void checkFeedFileUnchanged();
    // The feed file as it was last loaded or written, to tell a change made
    // by another program.
    struct LoadedFeed {
        QString path;
        std::optional<TFileStamp> state;
    } loadedFeed_;

    // ---- Headline list: the tree, the synopsis list and the preview (feed/Form1HeadlineList.cpp)
public:
    // The headline tree: one channel node, one child per item (data value in Qt::UserRole)
    QTreeWidget* QListBox;
    QStringList AListBox; // synopsis of item i at index i, parallel to the tree
    // The synopsis memo under the preview: read-only while viewing, edited
    // with the markup toolbar while editing
    QPlainTextEdit* AMemo;
    THtmlView* HTMLText;          // the synopsis shown as HTML while viewing
    TCaptionPanel* TopicPanel;    // " Channel: " caption under the left half
    TCaptionPanel* QuestionPanel; // " Headline: " caption under the right half
    QMenu* PopMenu1;              // the tree's pop-up menu
    QList<QIcon> ImageList; // tree state pictures by index (1 open book, 2 page, 3 closed book)
    QString CurrentChannelTitle;
    // The node made current last; cleared by a rebuild, which deletes the nodes.
    QTreeWidgetItem* LastCurrentNode = nullptr;
    QString ChannelCategoryDomain;
    int CurrentTopicIndex = 0;
    int CurrentNodeData = 0;
    void LoadQandAData();
    void SetCurrentTopic();
    void PositionInList(int N);
    static QString AddAmp(const QString& Text);
    void QListBoxClick();

private:
    void wireHeadlineList();
    // Selects the first topic (when there is one), shows its synopsis and
    // makes it the current topic.
    void selectFirstTopic();
    void QListBoxChange();
    void QListBoxMouseDown(Qt::MouseButton Button, const QPoint& Position);
    void QListBoxCollapsed(QTreeWidgetItem* Node);
    void QListBoxExpanded(QTreeWidgetItem* Node);
    bool QListBoxViewportEvent(QEvent* event);
    bool CoverEvent(QEvent* event);
    void hideCoveredControls();
    // Puts in the node of the one item a tree showing the others lacks, as
    // a rebuild would show it; false, with the tree untouched, when the tree
    // does not show the items but for one.
    bool insertNewTopicNode(const TXmlNodeList& items);

    // ---- Topic editor: viewing and editing a topic (editing/Form1TopicEditor.cpp)
public:
    bool InViewMode = true;
    // Left of the bottom panel, while viewing
    QPushButton* AddBtn;
    QPushButton* EditBtn;
    QPushButton* RemoveBtn;
    // Right of the bottom panel, while editing
    QPushButton* CancelBtn;
    QPushButton* SaveBtn;
    QPushButton* NextBtn;
    // The headline memo, over the synopsis while editing
    QPlainTextEdit* QMemo;
    // The topic fields, under the headline tree
    QLineEdit* TopicLink;
    QLineEdit* TopicAuthor;
    QLineEdit* TopicEnclosure;
    QPushButton* TopicEnclosureBtn;
    QLineEdit* EnclosureLength;
    QLineEdit* EnclosureType;
    QDateEdit* TopicDatePicker;
    QTimeEdit* TopicTimePicker;
    QPushButton* SetTopicTimeBtn;
    QLineEdit* TopicComments;
    QLineEdit* TopicSource;
    QLineEdit* TopicCategory;
    QPushButton* TopicCategoryBtn;
    QLineEdit* TopicGUID;
    QPushButton* TopicGUIDBtn;
    // Probes the enclosure's address for its length and type.
    THttpClient HttpEnclosure;
    void AddBtnClick();
    void EditBtnClick(QObject* Sender);
    void SaveBtnClick();

private:
    QAction* PMAddQA;
    QAction* PMEdit;
    QAction* PMRemove;
    QShortcut* CancelShortcut = nullptr; // Escape, enabled while a topic is edited
    QFrame* SavePanel;
    TCaptionPanel* SynopsisPanel;
    QLabel* EnclosureLengthLabel;
    QLabel* EnclosureTypeLabel;
    QWidget* TopicFields = nullptr; // the topic fields' container, under the tree
    bool AddingTopic = false;
    QString SavedSynopsis;
    QString TopicCategoryDomain;
    QString TopicGuidPermaLink;
    // The edited topic's "pubDate" (empty when it has none) and the picker
    // values Edit set from it. Add and the "Current" button empty it.
    std::optional<TKeptPubDate> EditedPubDate;
    // The topic's fields as Edit left them in the controls: Save writes only
    // what differs from these.
    TTopicFields LoadedTopic;
    void wireTopicEditor();
    void ViewMode(bool Value);
    void CancelBtnClick();
    void NextBtnClick();
    void RemoveBtnClick();
    void SetTopicTimeBtnClick();
    void TopicEnclosureBtnClick();
    void TopicEnclosureExit();
    void ShowEnclosureFields(bool Value);
    void TopicCategoryBtnClick();
    void TopicGUIDBtnClick();
    bool TopicEnclosureEvent(QEvent* event);
    // The controls' values as Save writes them, with the date text given.
    TTopicFields topicFieldsOfControls(const QString& pubDate) const;
    // The tree node at a position of the whole tree (the channel node is 0).
    QTreeWidgetItem* nodeAtAbsoluteIndex(int index) const;
    static int absoluteIndexOf(const QTreeWidgetItem* node);

    // ---- Markup toolbar over the synopsis and headline memos (editing/Form1MarkupToolbar.cpp)
public:
    QToolButton* ParagraphButton;
    QToolButton* OrderedListButton;
    QToolButton* UnorderedListButton;
    QToolButton* ListButton;
    QToolButton* FarAnchorButton;
    QToolButton* QuoteButton;
    QToolButton* BlankSpaceButton;
    QToolButton* BoldButton;
    QToolButton* ItalicButton;
    QToolButton* UnderlineButton;
    QPlainTextEdit* NoMemo; // hidden: the target when neither memo has the focus
    // The memo with the keyboard focus, or the hidden NoMemo.
    QPlainTextEdit* CurrentMemo() const;

private:
    void wireMarkupToolbar();
    void ParagraphButtonClick();
    void OrderedListButtonClick();
    void UnorderedListButtonClick();
    void ListButtonClick();
    void FarAnchorButtonClick();
    void QuoteButtonClick();
    void BlankSpaceButtonClick();
    void BoldButtonClick();
    void ItalicButtonClick();
    void UnderlineButtonClick();
    // The Enter key in either memo; true when the key was handled here.
    bool AMemoKeyDown(int Key, Qt::KeyboardModifiers Shift);
    bool MemoKeyEvent(QEvent* event);
    // Replaces the target memo's selection by the markup, as one undo step.
    void insertMarkup(TMarkup markup);

    // ---- Topic drag and drop, Move Up and Move Down (editing/Form1TopicDragDrop.cpp)
public:
    QAction* PMMoveUp;   // Alt+Up
    QAction* PMMoveDown; // Alt+Down
    // Whether a drag from Source may drop on the tree: only the tree's own.
    bool QListBoxDragOver(QObject* Source) const;

private:
    void wireTopicDragDrop();
    // Moves the dragged topic (LastCurrentNode) in front of the node at
    // Position, in viewport coordinates of the tree.
    void QListBoxDragDrop(const QPoint& Position);
    // Moves the selected topic one place up (step -1) or down (step 1),
    // taking a backup first as a drop does.
    void moveTopicBy(int step);
    void HTMLTextMouseDouble();
    bool QListBoxDragEvent(QEvent* event);
    bool QListBoxDragKeyEvent(QEvent* event);
    void endTopicDrag();
    // Moves topic source in front of topic before (the number of topics: to
    // the end), with a backup first, and selects it; false when nothing moved.
    bool moveTopicTo(int source, int before);
    // A drag of a topic: armed by a press on a node, running once the mouse
    // has moved far enough with the button held.
    struct TopicDrag {
        QPoint press;
        bool armed = false;
        bool running = false;
    } topicDrag_;

    // ---- Channel fields: the Feed Info text fields (editing/Form1ChannelFields.cpp)
public:
    // Required
    QLineEdit* TitleEdit;
    QLineEdit* DescEdit;
    QLineEdit* LinkEdit;
    // Details
    QLineEdit* WebMasterEdit;
    QLineEdit* ManagingEditorEdit;
    QLineEdit* CategoryEdit;
    QPushButton* CategoryAttrBtn;
    QLineEdit* CopyrightEdit;
    QComboBox* LangBox;
    QLineEdit* DocsEdit;
    QLineEdit* RatingEdit;
    // Logo
    QLineEdit* ImageTitleEdit;
    QLineEdit* ImageLinkEdit;
    // Cloud
    QLineEdit* CloudDomainEdit;
    QLineEdit* CloudRegisterEdit;
    QLineEdit* CloudPortEdit;
    // Text Input
    QLineEdit* TINameEdit;
    void TitleEditEnter(QObject* Sender);
    void TitleEditExit(QObject* Sender);

private:
    QLineEdit* ImageSiteLinkEdit;
    QLineEdit* CloudPathEdit;
    QLineEdit* CloudProtocolEdit;
    QLineEdit* TITitleEdit;
    QLineEdit* TIDescEdit;
    QLineEdit* TILinkEdit;
    // The value of the field last entered; "|||" for an empty one.
    QString FieldValueOnEnter;
    void wireChannelFields();
    void CategoryAttrBtnClick();
    bool ChannelFieldFocusEvent(QObject* watched, QEvent* event);
    // The 22 fields written on leaving, in the order of the Feed Info tabs.
    QList<QWidget*> channelTextFields() const;
    // A field's value as it is compared and written.
    QString channelFieldValue(QObject* Sender) const;
    // How a focus event moves the focus between the window's controls, for
    // the focus-enter and focus-leave handlers of every editing area.
    enum class FocusMove { None, Enter, Leave };
    FocusMove focusMove(QObject* watched, const QEvent* event);
    QObject* focusHolder_ = nullptr; // the control last entered and not yet left

    // ---- Channel schedule: the Date/Time tab and the logo size (editing/Form1ChannelSchedule.cpp)
public:
    QDateEdit* DatePicker;
    QTimeEdit* TimePicker;
    QPushButton* SetTimeBtn;
    QDateEdit* BuildDatePicker;
    QTimeEdit* BuildTimePicker;
    QPushButton* SetBuildTimeBtn;
    QSpinBox* TTLSpin;
    QListWidget* HoursCheckListBox;
    QListWidget* DaysCheckListBox;
    QSpinBox* ImageWSpin;
    QSpinBox* ImageHSpin;

private:
    void wireChannelSchedule();
    void SetChannelTime(QWidget* Picker);
    void DatePickerExit(QObject* Sender);
    void SetTimeBtnClick();
    void SetBuildTimeBtnClick();
    void TTLSpinExit(QObject* Sender);
    bool ScheduleFocusEvent(QObject* watched, QEvent* event);

    // ---- Capture: topics from a web page's headlines (capture/Form1Capture.cpp)
public:
    QPushButton* AutoCaptureBtn;
    QLineEdit* CaptureSiteEdit;
    QCheckBox* Advanced;
    QPushButton* CaptureCancelBtn; // shown while a capture waits for its page
    QLabel* CaptureProgressLabel;  // shown in place of the labels while a capture runs
    THttpClient* HttpCapture = new THttpClient(this);
    QString HeadlineClassName;
    QString SynopsisClassName;
    QByteArrayList CaptureLines; // the body chunks of the capture's page, as received

private:
    QShortcut* CaptureCancelShortcut = nullptr; // Escape, enabled while a capture runs
    THTMLParser BrowserParser;
    void wireCapture();
    void AutoCaptureBtnClick();
    void CaptureSiteEditKeyDown(int Key);
    void HttpCaptureDocData(THttpClient* Sender, const char* Buffer, int Len);
    void HttpCaptureRequestDone(THttpClient* Sender, THttpRequest RqType, quint16 Error);
    void AdvancedMouseUp();
    // Stops the capture that waits for its page: nothing of it is stored.
    void CaptureCancelBtnClick();
    // The progress line, the Cancel button and Escape, shown while a capture runs.
    void showCaptureRunning(bool running);
    bool CaptureSiteEditEvent(QEvent* event);
    // Turns the page into items of the feed document: inserted after the
    // current topic, or, in the run's own capture, in place of the feed's.
    void storeCapturedTopics(const QString& page);
    // The capture that runs: its address, the response it got, the headlines
    // its page gave and the topics it stored.
    struct CaptureRun {
        bool running = false;
        bool cancelled = false;
        QString address;
        TCaptureResponse response;
        int foundHeadlines = 0;
        int capturedTopics = 0;
    } capture_;

    // ---- Selector capture: stories picked by selectors (capture/Form1SelectorCapture.cpp)
public:
    QPushButton* SelectorsBtn;
    TSelectorCaptureDialog* SelectorDialog = nullptr; // made on first use

private:
    void wireSelectorCapture();
    void SelectorsBtnClick();
    // Fetches the page at address into the dialog, or tells it why not.
    void SelectorDialogLoad(const QString& address);
    // Capture in the dialog: stores the selectors, makes the topics.
    void SelectorDialogAccepted();
    // The unattended run's capture when the feed's mode is "Selectors":
    // captures, then publishes or ends the run. False, with nothing done,
    // for a feed captured otherwise.
    bool runSelectorCapture();
    TStoredSelectors storedSelectors() const;
    // Fetches address, decoded; false when the request failed (response says how).
    bool fetchSelectorPage(const QString& address, QString& page, TCaptureResponse& response);
    // The stories of first and of the pages after it that settings ask for;
    // failure tells of a following page that could not be fetched.
    std::vector<TSelectorStory> followSelectorPages(const QString& address,
                                                    const TSelectorSettings& settings,
                                                    const TSelectorPage& first, QString& failure);
    // Adds the stories new to the feed as one change with one backup before
    // it; returns how many were added.
    int storeSelectorStories(const std::vector<TSelectorStory>& stories,
                             std::optional<long> afterOrdinal);

    // ---- Topic list clean-up (capture/Form1TopicCleanup.cpp)
public:
    QAction* MClearTopics;
    void ClearBlankHeadlinesOnly();
    void ClearBlankHeadlines();

private:
    void wireTopicCleanup();
    void RequestClear();
    void ClearExistingFeedsClick();
    // The ending the clean-ups share: write, read back, rebuild, first topic.
    void refreshAfterCleanup();

    // ---- Publisher: the Publish page (publish/Form1Publisher.cpp)
public:
    QToolButton* SelectLocalBtn;
    QLabel* LocalLabel2; // the chosen local directory
    QToolButton* AddFTPBtn;
    QComboBox* FTPComboBox;
    QLabel* UserIDLabel;
    QLineEdit* UserIDField;
    QLabel* PasswordLabel;
    QLineEdit* PasswordField;
    QLineEdit* FileNameField;
    // Where readers fetch the published file; the WebSub hub told of each new one.
    QLineEdit* FeedAddressField;
    QLineEdit* HubField;
    // The newest topics a publication keeps; 0 keeps all.
    QSpinBox* KeepTopicsSpin;
    QRadioButton* LocalRadio;
    QRadioButton* FTPRadio;
    QPushButton* PublishBtn;
    QLabel* LocalLabel; // in Panel2: where Publish stores the feed
    // How the last Publish ended; empty before the first one and while one runs.
    std::optional<TPublishOutcome> LastPublishOutcome;
    void PublishBtnClick();
    // Sender: LocalRadio or FTPRadio, the button that was clicked.
    void LocalRadioClick(QObject* Sender);

private:
    QLabel* Label42; // "Select Local Directory:"
    QLabel* Label43; // "New FTP Location:"
    QLabel* FileNameLabel;
    QLabel* FeedAddressLabel;
    QLabel* HubLabel;
    QLabel* KeepTopicsLabel;
    QFrame* PublishPanel;       // the target radio buttons and Publish
    QFrame* PublishPanelBottom; // holds Panel2
    TCaptionPanel* Panel2;      // " Publish To: " with LocalLabel
    void wirePublisher();
    void SelectLocalBtnClick();
    void AddFTPBtnClick();
    void FTPComboBoxClick();
    // Takes the location in that row out of the list and of "ftpsites.txt".
    void removeFtpSite(int row);
    // The Delete key in the list of FTP locations removes the chosen one.
    bool FTPSiteListEvent(QEvent* event);
    // Publish without its ending: fills outcome as far as it gets.
    void publishFeed(TPublishOutcome& outcome);
    // The feed section's feed address, hub and topics kept; the address the
    // channel's link proposes as the address field's hint.
    void loadPublicationSettings(const TIniFile& settings);
    // The feed section's password into the password field, from the secret
    // store when it is kept there (publish/PasswordStore.h).
    void loadStoredPassword(const TIniFile& settings);
    // After a store: the feed fetched back from its address and compared with
    // what was stored, then the hub told. Each failure adds a warning.
    void checkPublication(const QString& publishedFile, TPublishOutcome& outcome);

    // ---- Feed download (publish/Form1FeedDownload.cpp)
public:
    QAction* MPDownload;
    // The client of the download. Whoever calls Get on it (the menu command,
    // the start-up for an http argument) gets the whole download from its
    // handlers: when Get returns, a feed that passed the check is the feed
    // file. The handlers report their own failures; Get throws only "HTTP
    // component is busy".
    THttpClient HttpFile;

private:
    void wireFeedDownload();
    void MPDownloadClick();
    void HttpFileDocBegin(THttpClient* Sender);
    void HttpFileDocEnd(THttpClient* Sender);
    void HttpFileRequestDone(THttpClient* Sender, THttpRequest RqType, quint16 Error);
    struct Download {
        // The body of the download in progress, in a temporary file beside its
        // target; it replaces the target only once it has passed the check.
        std::unique_ptr<QTemporaryFile> file;
        // The download's file was refused, and said so; the request ends quietly.
        bool refused = false;
    } download_;

    // ---- Feed check: Check Publication and the check before publishing (feed/Form1FeedCheck.cpp)
public:
    QAction* MPCheck;
    // The check before publishing: whether the feed document may go out.
    // Interactive: errors are listed and "Publish anyway?" asked (true only
    // for Yes); warnings alone pass without a question. Unattended: every
    // finding goes to standard error as one line, and errors refuse.
    bool publicationCheckAllows();

private:
    void wireFeedCheck();
    // Checks the feed document and lists the findings, or says there are none.
    void MPCheckClick();
    // Lists the findings; a chosen finding of an item selects that topic.
    void showFindings(const std::vector<FeedFinding>& findings);
    // Goes to the topic of item ordinal on the Topics page, as a user would.
    void goToTopic(long ordinal);

    // ---- Feed conversion: feeds of other kinds to RSS 2.0 (feed/Form1FeedConvert.cpp)
private:
    // A file the feed check refused that is a feed of another kind (Atom,
    // RSS 1.0, older RSS): asks whether to convert it to RSS 2.0; Yes writes
    // a new file beside original, opens it as Open or the download would and
    // says what could not be carried over. address: where the bytes were
    // downloaded from, the base of relative links; empty for a local file.
    // False, with nothing done, for no such feed or the answer No.
    bool offerFeedConversion(const QString& original, const QByteArray& bytes, const QUrl& address,
                             bool withCaptureMode);

    // ---- Podcast: the Podcast tab and the topic editor's Podcast group (editing/Form1Podcast.cpp)
public:
    // The Feed Info page's Podcast tab, shown for a feed that declares the
    // iTunes namespace or whose "Podcast" box is checked (Podcast=1 in the
    // feed's section). Every field is written through writePodcastChannel
    // when the focus leaves it (a list or box: when it is chosen).
    QCheckBox* PodcastCheck;
    QWidget* PodcastTab;
    QLineEdit* PodcastAuthorEdit;
    QLineEdit* PodcastOwnerNameEdit;
    QLineEdit* PodcastOwnerEmailEdit;
    QLineEdit* PodcastImageEdit;
    QComboBox* PodcastCategoryBox;
    QComboBox* PodcastSubcategoryBox;
    QComboBox* PodcastExplicitBox;
    QComboBox* PodcastTypeBox;
    QLineEdit* PodcastNewFeedUrlEdit;
    QCheckBox* PodcastBlockCheck;
    QCheckBox* PodcastCompleteCheck;
    QLineEdit* PodcastGuidEdit;
    QPushButton* PodcastGuidBtn;
    QComboBox* PodcastLockedBox;
    QLineEdit* PodcastLockedOwnerEdit;
    QLineEdit* PodcastFundingUrlEdit;
    QLineEdit* PodcastFundingTextEdit;
    // Where the feed's media files are on the web and on this machine
    // (MediaAddress and MediaFolder in the feed's section).
    QLineEdit* MediaAddressEdit;
    QLineEdit* MediaFolderEdit;
    // The topic editor's Podcast group, folded away until its button opens it.
    QToolButton* EpisodeToggle;
    QWidget* EpisodeFields;
    QLineEdit* EpisodeDurationEdit;
    QLineEdit* EpisodeNumberEdit;
    QLineEdit* EpisodeSeasonEdit;
    QComboBox* EpisodeTypeBox;
    QComboBox* EpisodeExplicitBox;
    QLineEdit* EpisodeImageEdit;
    QLineEdit* EpisodeTitleEdit;
    QLineEdit* EpisodeTranscriptUrlEdit;
    QLineEdit* EpisodeTranscriptTypeEdit;
    QLineEdit* EpisodeChaptersUrlEdit;
    QLineEdit* EpisodeChaptersTypeEdit;
    QLineEdit* EpisodePersonNameEdit;
    QLineEdit* EpisodePersonRoleEdit;
    QLineEdit* EpisodePersonHrefEdit;
    QLineEdit* EpisodePersonImgEdit;
    QPushButton* ChooseMediaBtn;

private:
    // The edited topic's podcast fields as Edit read them: Save keeps those
    // no control shows.
    PodcastItem LoadedPodcastItem;
    void wirePodcast();
    // Fills the Podcast tab from the feed document and the feed's section.
    void loadPodcastPage();
    void PodcastFieldExit(QObject* Sender);
    void PodcastCheckClick();
    void PodcastCategoryBoxChange();
    void PodcastGuidBtnClick();
    void MediaFieldExit(QObject* Sender);
    // The topic editor's podcast fields from item (emptied for none), and
    // written into it on Save.
    void loadTopicPodcast(const TXmlNodePtr& item);
    void saveTopicPodcast(const TXmlNodePtr& item);
    // Fills the enclosure fields from a local media file.
    void ChooseMediaBtnClick();
    bool PodcastFieldFocusEvent(QObject* watched, QEvent* event);
    QList<QLineEdit*> podcastTextFields() const;
    // The channel's podcast fields with the one Sender shows taken from it.
    PodcastChannel podcastChannelWith(QObject* Sender) const;
    void writePodcastFields(const PodcastChannel& fields);
    // The settings file's value for the feed's section.
    QString feedSetting(const QString& key) const;

    // ---- Command-line runs: capture and publish without a user (app/Form1UnattendedRun.cpp)
public:
    bool UnattendedRun = false;
    // Set by the program entry when it chose the offscreen platform itself:
    // nobody can answer the window, so wherever an unattended run would stay
    // open, the program ends instead.
    bool NoDisplay = false;
    // The status the program ends with, given the event loop's: after a feed
    // argument, 0 when the feed was published and 2 when it was not;
    // otherwise the loop's own.
    int exitStatus(int loopStatus) const;

private:
    // Start-up step 20: captures the page stored for the feed, whose items
    // replace the feed's in memory; the capture publishes the feed at its end.
    void startUnattendedRun();
    // The end of a capture while UnattendedRun is set: publishes the feed.
    void publishUnattendedRun();
    // Ends the program with status, the reason on standard error first.
    void endUnattendedRun(int status, const QString& reason);
    // After the start-up sequence: a run without a display that did not end
    // by itself (an error, a stop of the publisher) ends here.
    void endRunLeftOpen();
    // Writes the run's feed file, once: its backup first (the feed as the
    // run found it), then the document. False, with the program ending with
    // status 2 and nothing written, when another program changed the feed
    // file during the run.
    bool commitRunFeed();
    struct RunState {
        // Whether the run's own capture is running.
        bool capturing = false;
        // While the run works on its feed, writes of the feed file are held
        // back; the run writes it once, at its end.
        bool feedWritesHeld = false;
        // The lock the run holds on its feed.
        TFeedRunLock lock;
        // The status the run ended the program with.
        std::optional<int> endStatus;
    } run_;
};
