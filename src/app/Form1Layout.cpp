// The window's structure: every control by name, with its caption, hint,
// items, limits and initial state, one function per menu and page. Behaviour
// is wired by the areas' handler files.
#include "app/Form1.h"
#include "app/Pictures.h"
#include "feed/PodcastCategories.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

namespace {

// More topics than a feed reader would ever page through; beyond it "all" is meant.
constexpr int MaxKeptTopics = 100000;

// Each text field is a plain line edit owned by the given parent; the build functions then place
// it with a layout.
QLineEdit* textField(QWidget* parent) {
    return new QLineEdit(parent);
}

// When no hint is passed, the tooltip is set to an empty string, so no tooltip appears.
QPushButton* button(const QString& caption, QWidget* parent, const QString& hint = {}) {
    auto* b = new QPushButton(caption, parent);
    b->setToolTip(hint);
    return b;
}

// The width is fixed so the button stays narrow beside a field that takes all the spare width, as
// in the rows made by withButton.
QPushButton* ellipsisButton(QWidget* parent) {
    auto* b = new QPushButton(QStringLiteral("..."), parent);
    b->setFixedWidth(28);
    return b;
}

// Takes the short date format of the current locale and widens a two-digit year. For example,
// "M/d/yy" has no "yyyy", so it becomes "M/d/yyyy". "dd.MM.yyyy" already has four digits and is
// left alone, which keeps it from growing to eight y's.
QString shortDateFormat() {
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // Two-digit years read back into the wrong century; always show four.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

// Every date field (publication, last build and topic) gets a calendar popup and the same
// locale-based four-digit-year format.
QDateEdit* datePicker(QWidget* parent) {
    auto* picker = new QDateEdit(parent);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(shortDateFormat());
    return picker;
}

// Time fields use a fixed 24-hour format with seconds, whatever the locale.
QTimeEdit* timePicker(QWidget* parent) {
    auto* picker = new QTimeEdit(parent);
    picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return picker;
}

// Sets the range before the value. For the Keep at most spin box the start value 0 is its minimum,
// so it first shows its special text.
QSpinBox* spinField(int minimum, int maximum, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(minimum, maximum);
    spin->setValue(0);
    return spin;
}

// Each entry becomes a checkable, selectable item that starts unchecked, in the order given.
// Without ItemIsEditable the captions cannot be edited in place.
QListWidget* checkList(const QStringList& entries, QWidget* parent) {
    auto* list = new QListWidget(parent);
    for (const QString& entry : entries) {
        auto* item = new QListWidgetItem(entry, list);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}

// All markup buttons share one icon size and a minimum size, so icon buttons and text buttons
// (quote, B, I, U) line up. Auto-raise is off, so each keeps a visible frame.
QToolButton* markupButton(const QString& hint, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setToolTip(hint);
    b->setAutoRaise(false);
    b->setIconSize(QSize(16, 16));
    b->setMinimumSize(26, 26);
    // The buttons work on the memo that has the focus; clicking must not take it.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// An icon-only button with 20-pixel icons, used for the Publish page's folder and add-location
// buttons.
QToolButton* pictureButton(const QIcon& picture, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setIcon(picture);
    b->setIconSize(QSize(20, 20));
    return b;
}

// A memo that is created hidden. Its parent owns it, and nothing in this file shows it.
QPlainTextEdit* scratchMemo(QWidget* parent) {
    auto* memo = new QPlainTextEdit(parent);
    memo->hide();
    return memo;
}

// Frameless by default. A caller that wants a frame, such as PublishPanel, sets its own style
// afterwards.
QFrame* panel(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::NoFrame);
    return frame;
}

// The page is made without a parent. addTab reparents it to the tab widget, which then owns it.
// The page is returned so the caller can give it a layout.
QWidget* tab(QTabWidget* tabs, const QString& caption) {
    auto* page = new QWidget;
    tabs->addTab(page, caption);
    return page;
}

// Installs the page's one layout, so it is called once per page. Fields widen with the window, and
// labels are right-aligned to match label().
QFormLayout* formOn(QWidget* page) {
    auto* form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return form;
}

// Made without a parent; the layout it is added to parents it to that layout's widget.
QLabel* label(const QString& text) {
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// A grid cell that holds the widest entry (check box, text and padding) in
// the list's font, so no entry is cut whatever the font size.
QSize checkListCell(const QListWidget* list, const QStringList& entries) {
    const QFontMetrics metrics(list->font());
    int text = 0;
    for (const QString& entry : entries)
        text = qMax(text, metrics.horizontalAdvance(entry));
    const QStyle* style = list->style();
    const int indicator = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list);
    const int indicatorHeight = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, list);
    // One is added to the style's focus-frame margin. The result is used six times across the
    // width and twice down the height.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    return QSize(indicator + text + 6 * margin + metrics.averageCharWidth(),
                 qMax(metrics.height(), indicatorHeight) + 2 * margin + 2);
}

// Zero margins keep the field's left edge in line with the fields of plain rows. The field takes
// all the stretch, and the button keeps its own width. The row has no parent until a layout places
// it.
QWidget* withButton(QWidget* field, QWidget* button) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field, 1);
    layout->addWidget(button);
    return row;
}

} // namespace

// Creates the menu bar, its actions and the four empty pages. The other build functions lay out
// ChannelPage, TopicsPage, PublishPage and AboutPage, so this must run first.
void TForm1::buildMenus() {
    setWindowTitle(QStringLiteral("Quillo"));
    setWindowIcon(QIcon(QStringLiteral(":/quillo/quillo.png")));
    ImageList = treeStatePictures();

    MProject = menuBar()->addMenu(QStringLiteral("&Publication"));
    MPNew = MProject->addAction(QStringLiteral("Create &New Publication"));
    // New and Open use the platform's standard keys. Save As and Exit use fixed chords that are
    // the same on every platform.
    MPNew->setShortcut(QKeySequence::New);
    MPOpen = MProject->addAction(QStringLiteral("&Open Existing Publication"));
    MPOpen->setShortcut(QKeySequence::Open);
    MPSave = MProject->addAction(QStringLiteral("Save Publication &As"));
    MPSave->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    MPCheck = MProject->addAction(QStringLiteral("&Check Publication"));
    MProject->addSeparator();
    MPDownload = MProject->addAction(QStringLiteral("&Download Existing Publication"));
    MProject->addSeparator();
    MClearTopics = MProject->addAction(QStringLiteral("C&lear Topic List"));
    MProject->addSeparator();
    MPExit = MProject->addAction(QStringLiteral("E&xit Publication"));
    MPExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Help is an action placed directly on the menu bar, with no drop-down. F1 triggers it.
    MHelp = menuBar()->addAction(QStringLiteral("&Help"));
    MHelp->setShortcut(QKeySequence(Qt::Key_F1));

    // The tab widget becomes the central widget and owns each page once the page is added.
    Page = new QTabWidget(this);
    setCentralWidget(Page);
    ChannelPage = new QWidget;
    TopicsPage = new QWidget;
    PublishPage = new QWidget;
    AboutPage = new QWidget;
    Page->addTab(ChannelPage, QStringLiteral("Feed Info"));
    Page->addTab(TopicsPage, QStringLiteral("Topics"));
    Page->addTab(PublishPage, QStringLiteral("Publish"));
    Page->addTab(AboutPage, QStringLiteral("About"));
    // The window opens with the focus on the pages' tabs: the arrows choose a
    // page, Tab goes into it.
    Page->tabBar()->setFocus();
}

// Lays out the channel's fields as a second row of tabs inside the Feed Info page, each tab built
// as a form or grid.
void TForm1::buildFeedInfoPage() {
    auto* channelLayout = new QVBoxLayout(ChannelPage);
    FeedTabs = new QTabWidget(ChannelPage);
    // Document mode plus the style sheet draws the inner tabs as bordered buttons. The selected
    // tab takes the palette's highlight colours, so it follows the theme.
    FeedTabs->setDocumentMode(true);
    FeedTabs->setStyleSheet(
        QStringLiteral("QTabBar::tab { border: 1px solid palette(mid); border-radius: 3px;"
                       " padding: 4px 10px; margin: 2px; background: palette(button); }"
                       "QTabBar::tab:selected { background: palette(highlight);"
                       " color: palette(highlighted-text); }"));
    channelLayout->addWidget(FeedTabs);

    RequiredTab = tab(FeedTabs, QStringLiteral("Required"));
    TitleEdit = textField(RequiredTab);
    DescEdit = textField(RequiredTab);
    LinkEdit = textField(RequiredTab);
    auto* required = formOn(RequiredTab);
    required->addRow(QStringLiteral("Title:"), TitleEdit);
    required->addRow(QStringLiteral("Description:"), DescEdit);
    required->addRow(QStringLiteral("Link:"), LinkEdit);

    DetailsTab = tab(FeedTabs, QStringLiteral("Details"));
    WebMasterEdit = textField(DetailsTab);
    ManagingEditorEdit = textField(DetailsTab);
    CategoryEdit = textField(DetailsTab);
    CategoryAttrBtn = ellipsisButton(DetailsTab);
    CopyrightEdit = textField(DetailsTab);
    LangBox = new QComboBox(DetailsTab);
    LangBox->setEditable(true);
    // The box can be typed into, but NoInsert keeps typed text out of the list.
    LangBox->setInsertPolicy(QComboBox::NoInsert);
    QStringList languages{QStringLiteral("[de-DE] German (Germany)"),
                          QStringLiteral("[el-GR] Greek (Greece)"),
                          QStringLiteral("[en-GB] English (United Kingdom)"),
                          QStringLiteral("[en-US] English (United States)"),
                          QStringLiteral("[fr-CA] French (Canada)"),
                          QStringLiteral("[fr-FR] French (France)"),
                          QStringLiteral("[it-IT] Italian (Italy)"),
                          QStringLiteral("[ja-JP] Japanese (Japan)"),
                          QStringLiteral("[ko-KR] Korean (Korea)")};
    // Each entry starts with its bracketed code, so sorting orders the list by language code.
    languages.sort();
    LangBox->addItems(languages);
    // Sets only the text shown in the editable field; the list's current index stays where
    // addItems left it.
    LangBox->setEditText(QStringLiteral("[en-US] English (United States)"));
    DocsEdit = textField(DetailsTab);
    RatingEdit = textField(DetailsTab);
    auto* details = formOn(DetailsTab);
    details->addRow(QStringLiteral("Webmaster:"), WebMasterEdit);
    details->addRow(QStringLiteral("Managing Editor:"), ManagingEditorEdit);
    details->addRow(QStringLiteral("Category:"), withButton(CategoryEdit, CategoryAttrBtn));
    details->addRow(QStringLiteral("Copyright:"), CopyrightEdit);
    details->addRow(QStringLiteral("Language:"), LangBox);
    details->addRow(QStringLiteral("Docs:"), DocsEdit);
    details->addRow(QStringLiteral("Rating:"), RatingEdit);
    // The category row's field and button were put in a row widget after the
    // others were made; Tab follows the rows as they are shown.
    const QList<QWidget*> detailsOrder{WebMasterEdit,   ManagingEditorEdit, CategoryEdit,
                                       CategoryAttrBtn, CopyrightEdit,      LangBox,
                                       DocsEdit,        RatingEdit};
    // Links each widget to the next: eight widgets give seven setTabOrder calls, from
    // WebMasterEdit→ManagingEditorEdit through DocsEdit→RatingEdit.
    for (qsizetype i = 1; i < detailsOrder.size(); ++i)
        QWidget::setTabOrder(detailsOrder[i - 1], detailsOrder[i]);

    // The grid has five columns: label, date, label, time and Set Current button. Rows 0 and 1
    // hold the publication and last-build values.
    TimeTab = tab(FeedTabs, QStringLiteral("Date/Time"));
    DatePicker = datePicker(TimeTab);
    TimePicker = timePicker(TimeTab);
    SetTimeBtn = button(QStringLiteral("Set Current"), TimeTab);
    BuildDatePicker = datePicker(TimeTab);
    BuildTimePicker = timePicker(TimeTab);
    SetBuildTimeBtn = button(QStringLiteral("Set Current"), TimeTab);
    // The TTL accepts any int, negative ones included, and starts at 0.
    TTLSpin = spinField(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), TimeTab);
    QStringList hours;
    for (int h = 0; h < 24; ++h)
        hours << QString::number(h);
    HoursCheckListBox = checkList(hours, TimeTab);
    // Hours fill a column top to bottom and wrap into the next column, and Adjust re-lays them out
    // when the list is resized. The fixed grid cell from checkListCell makes all 24 cells the same
    // size, so the columns line up.
    HoursCheckListBox->setFlow(QListView::TopToBottom);
    HoursCheckListBox->setWrapping(true);
    HoursCheckListBox->setResizeMode(QListView::Adjust);
    HoursCheckListBox->setGridSize(checkListCell(HoursCheckListBox, hours));
    DaysCheckListBox =
        checkList({QStringLiteral("Monday"), QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
                   QStringLiteral("Thursday"), QStringLiteral("Friday"), QStringLiteral("Saturday"),
                   QStringLiteral("Sunday")},
                  TimeTab);
    // The days stay a single column with one pixel between items.
    DaysCheckListBox->setSpacing(1);
    auto* time = new QGridLayout(TimeTab);
    time->addWidget(label(QStringLiteral("Publication Date:")), 0, 0);
    time->addWidget(DatePicker, 0, 1);
    time->addWidget(label(QStringLiteral("PublicationTime:")), 0, 2);
    time->addWidget(TimePicker, 0, 3);
    time->addWidget(SetTimeBtn, 0, 4);
    time->addWidget(label(QStringLiteral("Last Build Date:")), 1, 0);
    time->addWidget(BuildDatePicker, 1, 1);
    time->addWidget(label(QStringLiteral("Last Build Time:")), 1, 2);
    time->addWidget(BuildTimePicker, 1, 3);
    time->addWidget(SetBuildTimeBtn, 1, 4);
    time->addWidget(label(QStringLiteral("T T L:")), 2, 0);
    time->addWidget(TTLSpin, 2, 1);
    auto* skipHours = label(QStringLiteral("Skip Hours:"));
    skipHours->setAlignment(Qt::AlignRight | Qt::AlignTop);
    time->addWidget(skipHours, 3, 0);
    time->addWidget(HoursCheckListBox, 3, 1);
    auto* skipDays = label(QStringLiteral("Skip Days:"));
    skipDays->setAlignment(Qt::AlignRight | Qt::AlignTop);
    time->addWidget(skipDays, 3, 2);
    // The days list spans columns 3 and 4, so it reaches under the Set Current buttons.
    time->addWidget(DaysCheckListBox, 3, 3, 1, 2);
    // Row 3 takes all the spare height for the two lists. Columns 1 and 3, the pickers and lists,
    // share the spare width.
    time->setRowStretch(3, 1);
    time->setColumnStretch(1, 1);
    time->setColumnStretch(3, 1);

    LogoTab = tab(FeedTabs, QStringLiteral("Logo"));
    ImageTitleEdit = textField(LogoTab);
    ImageSiteLinkEdit = textField(LogoTab);
    ImageLinkEdit = textField(LogoTab);
    // Any number can be typed; leaving the field writes it held to the
    // largest size a logo may have, and shows that.
    ImageWSpin = spinField(0, std::numeric_limits<int>::max(), LogoTab);
    ImageHSpin = spinField(0, std::numeric_limits<int>::max(), LogoTab);
    auto* logo = formOn(LogoTab);
    logo->addRow(QStringLiteral("Title:"), ImageTitleEdit);
    logo->addRow(QStringLiteral("Site Link:"), ImageSiteLinkEdit);
    logo->addRow(QStringLiteral("Image Link:"), ImageLinkEdit);
    logo->addRow(QStringLiteral("Image Width:"), ImageWSpin);
    logo->addRow(QStringLiteral("Image Height:"), ImageHSpin);
    // The form lets every non-fixed field grow; the maximum width keeps the two size boxes narrow.
    ImageWSpin->setMaximumWidth(100);
    ImageHSpin->setMaximumWidth(100);

    CloudTab = tab(FeedTabs, QStringLiteral("Cloud"));
    CloudDomainEdit = textField(CloudTab);
    CloudPathEdit = textField(CloudTab);
    CloudRegisterEdit = textField(CloudTab);
    // The port is plain text here; this field does no numeric check.
    CloudPortEdit = textField(CloudTab);
    CloudProtocolEdit = textField(CloudTab);
    auto* cloud = formOn(CloudTab);
    cloud->addRow(QStringLiteral("Domain:"), CloudDomainEdit);
    cloud->addRow(QStringLiteral("Path:"), CloudPathEdit);
    cloud->addRow(QStringLiteral("Register Procedure:"), CloudRegisterEdit);
    cloud->addRow(QStringLiteral("Port:"), CloudPortEdit);
    cloud->addRow(QStringLiteral("Protocol:"), CloudProtocolEdit);

    TextInputTab = tab(FeedTabs, QStringLiteral("Text Input"));
    TITitleEdit = textField(TextInputTab);
    TIDescEdit = textField(TextInputTab);
    TINameEdit = textField(TextInputTab);
    TILinkEdit = textField(TextInputTab);
    auto* textInput = formOn(TextInputTab);
    textInput->addRow(QStringLiteral("Title:"), TITitleEdit);
    textInput->addRow(QStringLiteral("Description:"), TIDescEdit);
    textInput->addRow(QStringLiteral("Name:"), TINameEdit);
    textInput->addRow(QStringLiteral("Link:"), TILinkEdit);
}

// Stacks TopPanel, the stretching TopicsSplit and BottomPanel. Several places overlap widgets in
// one grid cell, and which one is seen depends on which is shown: the topic fields under the tree,
// and the synopsis memo under the HTML view.
void TForm1::buildTopicsPage() {
    auto* topics = new QVBoxLayout(TopicsPage);
    topics->setContentsMargins(4, 4, 4, 4);
    topics->setSpacing(2);

    // The two labels are placed over the halves by BottomPanelResize.
    TopPanel = panel(TopicsPage);
    // The label strip has a fixed height; TopPanel has no layout, so its children are positioned
    // by hand.
    TopPanel->setFixedHeight(22);
    QViewLabel = new QLabel(QStringLiteral("Headlines:"), TopPanel);
    AViewLabel = new QLabel(QStringLiteral("Synopsis for selected Headline:"), TopPanel);
    CaptureProgressLabel = new QLabel(TopPanel);
    // The progress label sits at a fixed spot in the strip and stays hidden until a capture shows
    // it.
    CaptureProgressLabel->move(4, 4);
    CaptureProgressLabel->hide();
    topics->addWidget(TopPanel);

    // The halves are placed by BottomPanelResize.
    TopicsSplit = new QWidget(TopicsPage);
    // TopicsSplit has no layout of its own. Stretch 1 gives it all of the page's spare height,
    // inside which the halves are positioned by hand.
    topics->addWidget(TopicsSplit, 1);

    // Left half: the topic fields, with the tree over them in the same cell.
    QPanel = panel(TopicsSplit);
    auto* qCell = new QGridLayout(QPanel);
    qCell->setContentsMargins(0, 0, 2, 0);
    auto* fields = new QWidget(QPanel);
    // The fields widget is kept as a member so buildPodcastControls can later reach its grid
    // layout.
    TopicFields = fields;
    TopicLink = textField(fields);
    TopicAuthor = textField(fields);
    TopicEnclosure = textField(fields);
    TopicEnclosureBtn = ellipsisButton(fields);
    EnclosureLengthLabel = new QLabel(QStringLiteral("EnclosureLength:"), fields);
    EnclosureLength = textField(fields);
    // Length and type are read-only. They are hidden, with their labels, once the grid is built.
    EnclosureLength->setReadOnly(true);
    EnclosureTypeLabel = new QLabel(QStringLiteral("Type:"), fields);
    EnclosureType = textField(fields);
    EnclosureType->setReadOnly(true);
    TopicDatePicker = datePicker(fields);
    TopicTimePicker = timePicker(fields);
    SetTopicTimeBtn = button(QStringLiteral("Current"), fields);
    TopicComments = textField(fields);
    TopicSource = textField(fields);
    TopicCategory = textField(fields);
    TopicCategoryBtn = ellipsisButton(fields);
    TopicGUID = textField(fields);
    TopicGUIDBtn = ellipsisButton(fields);
    auto* topicForm = new QGridLayout(fields);
    topicForm->setContentsMargins(2, 2, 2, 2);
    topicForm->setVerticalSpacing(3);
    int row = 0;
    // row is captured by reference and advanced after each call. A field with no extra widget
    // spans columns 1–2; otherwise the field takes column 1 and the extra widget column 2.
    // Example: Link goes in row 0 across columns 1–2; Enclosure goes in row 2 with its button in
    // column 2.
    auto topicRow = [&](const QString& caption, QWidget* field, QWidget* extra = nullptr) {
        topicForm->addWidget(label(caption), row, 0);
        topicForm->addWidget(field, row, 1, 1, extra ? 1 : 2);
        if (extra)
            topicForm->addWidget(extra, row, 2);
        ++row;
    };
    topicRow(QStringLiteral("Link:"), TopicLink);
    topicRow(QStringLiteral("Author:"), TopicAuthor);
    topicRow(QStringLiteral("Enclosure:"), TopicEnclosure, TopicEnclosureBtn);
    EnclosureLengthLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EnclosureTypeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // These two rows use the member labels, which must be hidden later, instead of label(). row++
    // places each row and then advances. The rows end up as Link 0, Author 1, Enclosure 2, Length
    // 3, Type 4, Date 5, Time 6, Comments 7, Source 8, Category 9, GUID 10.
    topicForm->addWidget(EnclosureLengthLabel, row, 0);
    topicForm->addWidget(EnclosureLength, row++, 1, 1, 2);
    topicForm->addWidget(EnclosureTypeLabel, row, 0);
    topicForm->addWidget(EnclosureType, row++, 1, 1, 2);
    topicRow(QStringLiteral("Date:"), TopicDatePicker);
    topicRow(QStringLiteral("Time:"), TopicTimePicker, SetTopicTimeBtn);
    topicRow(QStringLiteral("Comments:"), TopicComments);
    topicRow(QStringLiteral("Source:"), TopicSource);
    topicRow(QStringLiteral("Category:"), TopicCategory, TopicCategoryBtn);
    topicRow(QStringLiteral("GUID:"), TopicGUID, TopicGUIDBtn);
    // Stretch on the empty row 11 keeps rows 0–10 packed at the top.
    topicForm->setRowStretch(row, 1);
    topicForm->setColumnStretch(1, 1);
    EnclosureLengthLabel->hide();
    EnclosureLength->hide();
    EnclosureTypeLabel->hide();
    EnclosureType->hide();
    qCell->addWidget(fields, 0, 0);

    // The tree goes in the same cell as the fields and, being added later, is stacked above them.
    QListBox = new QTreeWidget(QPanel);
    QListBox->setHeaderHidden(true);
    QListBox->setColumnCount(1);
    QListBox->setIndentation(18);
    QListBox->setUniformRowHeights(true);
    QListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    // Item captions cannot be edited in place.
    QListBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Topics are dragged by the window's own handling of the mouse
    // (editing/Form1TopicDragDrop.cpp): the view neither starts a drag nor
    // takes a drop, so it never moves a node itself.
    QListBox->setDragEnabled(false);
    QListBox->setDragDropMode(QAbstractItemView::NoDragDrop);
    // A right click makes the view emit a request signal instead of showing a default menu.
    QListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    // Double-clicking does not expand or collapse a node.
    QListBox->setExpandsOnDoubleClick(false);
    QListBox->setIconSize(QSize(16, 16));
    // The selection stays visible when the tree loses the focus.
    QPalette treeColours = QListBox->palette();
    // Copies the active highlight colours into the inactive group.
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        treeColours.setColor(QPalette::Inactive, role, treeColours.color(QPalette::Active, role));
    QListBox->setPalette(treeColours);
    qCell->addWidget(QListBox, 0, 0);

    // The pop-up menu is parented to the tree, which owns it.
    PopMenu1 = new QMenu(QListBox);
    PMAddQA = PopMenu1->addAction(QStringLiteral("&Add Topic"));
    PMEdit = PopMenu1->addAction(QStringLiteral("&Edit"));
    PMRemove = PopMenu1->addAction(QStringLiteral("&Remove"));
    PopMenu1->addSeparator();
    PMMoveUp = PopMenu1->addAction(QStringLiteral("Move &Up"));
    PMMoveDown = PopMenu1->addAction(QStringLiteral("Move &Down"));
    // The tree holds the two moves as well, so their keys work wherever it has the focus.
    for (QAction* move : {PMMoveUp, PMMoveDown}) {
        // A WidgetShortcut fires only while a widget the action was added to has the focus. Adding
        // the action to the tree is what makes Alt+Up and Alt+Down work while the menu is closed.
        move->setShortcutContext(Qt::WidgetShortcut);
        QListBox->addAction(move);
    }
    PMMoveUp->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    PMMoveDown->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));

    // Right half: headline memo and synopsis caption on top while editing, the
    // synopsis memo below with the preview over it while viewing.
    APanel = panel(TopicsSplit);
    auto* aColumn = new QVBoxLayout(APanel);
    aColumn->setContentsMargins(2, 0, 0, 0);
    aColumn->setSpacing(2);
    // A one-line-style headline memo: no wrapping, an always-on horizontal bar and no vertical
    // bar. Its height is three lines plus 20, for example 3×16+20 = 68 px with a line spacing of
    // 16.
    QMemo = new QPlainTextEdit(APanel);
    QMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QMemo->setFixedHeight(QMemo->fontMetrics().lineSpacing() * 3 + 20);
    // Neither the headline nor the synopsis holds a tab character: Tab moves on.
    QMemo->setTabChangesFocus(true);
    QMemo->hide();
    aColumn->addWidget(QMemo);
    // Hidden until editing starts. It sits between the headline memo and the synopsis cell.
    SynopsisPanel = new TCaptionPanel(QStringLiteral("Enter or Edit Article Synopsis"), APanel);
    SynopsisPanel->hide();
    aColumn->addWidget(SynopsisPanel);
    // AMemo and HTMLText share cell 0,0. The view, added later, is stacked above the memo. The
    // layout has no parent until addLayout nests it with stretch 1.
    auto* aCell = new QGridLayout;
    AMemo = new QPlainTextEdit(APanel);
    // The synopsis memo starts read-only.
    AMemo->setReadOnly(true);
    AMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    AMemo->setTabChangesFocus(true);
    aCell->addWidget(AMemo, 0, 0);
    HTMLText = new THtmlView(APanel);
    aCell->addWidget(HTMLText, 0, 0);
    aColumn->addLayout(aCell, 1);

    // Holds a controls row, with the topic and capture buttons on the left and the markup and save
    // buttons on the right, above the caption strip.
    BottomPanel = panel(TopicsPage);
    auto* bottom = new QVBoxLayout(BottomPanel);
    bottom->setContentsMargins(0, 2, 0, 0);
    bottom->setSpacing(2);
    auto* controls = new QHBoxLayout;
    bottom->addLayout(controls);

    LeftPanel = panel(BottomPanel);
    AddBtn = button(QStringLiteral("&Add"), LeftPanel, QStringLiteral("Add Topic to Feed"));
    EditBtn = button(QStringLiteral("&Edit"), LeftPanel, QStringLiteral("Edit Topic"));
    RemoveBtn = button(QStringLiteral("&Remove"), LeftPanel, QStringLiteral("Remove Topic"));
    // Undo has no hint, so it gets no tooltip.
    UndoBtn = button(QStringLiteral("&Undo"), LeftPanel);
    AutoCaptureBtn = button(QStringLiteral("&Capture Topics from URL:"), LeftPanel,
                            QStringLiteral("Enter URL of site to  capture below."));
    CaptureSiteEdit = textField(LeftPanel);
    Advanced = new QCheckBox(QStringLiteral("Advanced"), LeftPanel);
    SelectorsBtn = button(QStringLiteral("Se&lectors..."), LeftPanel,
                          QStringLiteral("Pick the stories of the page by selectors"));
    CaptureCancelBtn = button(QStringLiteral("Cancel"), LeftPanel,
                              QStringLiteral("Stop the capture (Escape)"));
    // The capture's Cancel button and its Escape shortcut both start off. Two window-wide Escape
    // shortcuts exist, this one and CancelShortcut. Qt fires neither when both are enabled
    // together, so at most one should be enabled at a time.
    CaptureCancelBtn->hide();
    CaptureCancelShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    CaptureCancelShortcut->setEnabled(false);
    auto* left = new QGridLayout(LeftPanel);
    left->setContentsMargins(0, 0, 0, 0);
    auto* topicButtons = new QHBoxLayout;
    for (QPushButton* b : {AddBtn, EditBtn, RemoveBtn, UndoBtn})
        topicButtons->addWidget(b);
    topicButtons->addStretch(1);
    // Row 0 holds the four topic buttons across columns 0–3, kept left by the stretch. Row 1 holds
    // the capture controls across columns 0–4, and only the URL field in column 1 widens.
    left->addLayout(topicButtons, 0, 0, 1, 4);
    left->addWidget(AutoCaptureBtn, 1, 0);
    left->addWidget(CaptureSiteEdit, 1, 1);
    left->addWidget(Advanced, 1, 2);
    left->addWidget(SelectorsBtn, 1, 3);
    left->addWidget(CaptureCancelBtn, 1, 4);
    left->setColumnStretch(1, 1);
    // Both sides get stretch 1. RightPanel starts hidden, so at first LeftPanel takes the whole
    // row.
    controls->addWidget(LeftPanel, 1);

    RightPanel = panel(BottomPanel);
    ParagraphButton = markupButton(QStringLiteral("Paragraph (blank line)"), RightPanel);
    ParagraphButton->setIcon(paragraphPicture());
    OrderedListButton = markupButton(QStringLiteral("Ordered List"), RightPanel);
    OrderedListButton->setIcon(orderedListPicture());
    UnorderedListButton = markupButton(QStringLiteral("Unordered List"), RightPanel);
    UnorderedListButton->setIcon(unorderedListPicture());
    ListButton = markupButton(QStringLiteral("List Item"), RightPanel);
    ListButton->setIcon(listItemPicture());
    FarAnchorButton = markupButton(QStringLiteral("Link reference to another page"), RightPanel);
    FarAnchorButton->setIcon(farAnchorPicture());
    QuoteButton =
        markupButton(QStringLiteral("Indent with Blockquote (selected text)"), RightPanel);
    // The quote, bold, italic and underline buttons show text instead of a picture.
    QuoteButton->setText(QStringLiteral("\"   \""));
    BlankSpaceButton = markupButton(QStringLiteral("Insert Blank Space"), RightPanel);
    BlankSpaceButton->setIcon(blankSpacePicture());
    BoldButton = markupButton(QStringLiteral("Bold  (selected text)"), RightPanel);
    BoldButton->setText(QStringLiteral("B"));
    ItalicButton = markupButton(QStringLiteral("Italicize (selected text)"), RightPanel);
    ItalicButton->setText(QStringLiteral("I"));
    UnderlineButton = markupButton(QStringLiteral("Underline (selected text)"), RightPanel);
    UnderlineButton->setText(QStringLiteral("U"));
    // One font copy is changed step by step: bold for B, then not bold but italic for I, then not
    // italic but underlined for U. Each button therefore shows only its own style.
    QFont face = BoldButton->font();
    face.setBold(true);
    BoldButton->setFont(face);
    face.setBold(false);
    face.setItalic(true);
    ItalicButton->setFont(face);
    face.setItalic(false);
    face.setUnderline(true);
    UnderlineButton->setFont(face);
    NoMemo = scratchMemo(RightPanel);
    SavePanel = panel(RightPanel);
    CancelBtn = button(QStringLiteral("&Cancel"), SavePanel);
    SaveBtn = button(QStringLiteral("&Save Topic"), SavePanel);
    // NextBtn starts visible, while Cancel and Save start hidden.
    NextBtn = button(QStringLiteral("&Next Topic"), SavePanel, QStringLiteral("Add Next Question"));
    CancelBtn->hide();
    SaveBtn->hide();
    CancelShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The editing Escape shortcut starts off, like the capture one.
    CancelShortcut->setEnabled(false);
    auto* saveRow = new QHBoxLayout(SavePanel);
    saveRow->setContentsMargins(0, 0, 0, 0);
    saveRow->addStretch(1);
    saveRow->addWidget(CancelBtn);
    saveRow->addWidget(SaveBtn);
    saveRow->addWidget(NextBtn);
    auto* right = new QVBoxLayout(RightPanel);
    right->setContentsMargins(0, 0, 0, 0);
    auto* markup = new QHBoxLayout;
    markup->setSpacing(2);
    for (QToolButton* b :
         {ParagraphButton, OrderedListButton, UnorderedListButton, ListButton, FarAnchorButton,
          QuoteButton, BlankSpaceButton, BoldButton, ItalicButton, UnderlineButton})
        markup->addWidget(b);
    markup->addStretch(1);
    right->addLayout(markup);
    right->addWidget(SavePanel);
    // The markup and save controls stay hidden until topic editing shows them.
    RightPanel->hide();
    controls->addWidget(RightPanel, 1);

    // The two caption panels are placed under the halves by BottomPanelResize.
    QTitlePanel = panel(BottomPanel);
    TopicPanel = new TCaptionPanel(QStringLiteral("Channel:"), QTitlePanel);
    QuestionPanel = new TCaptionPanel(QStringLiteral("Item:"), QTitlePanel);
    QTitlePanel->setFixedHeight(qMax(TopicPanel->sizeHint().height(), 18));
    bottom->addWidget(QTitlePanel);
    topics->addWidget(BottomPanel);
}

// The target grid has three columns: label, picture button, field. Rows without a button leave
// column 1 empty, so every field lines up in column 2 and only that column widens.
void TForm1::buildPublishPage() {
    Label42 = new QLabel(QStringLiteral("Select Local Directory:"), PublishPage);
    SelectLocalBtn = pictureButton(folderPicture(), PublishPage);
    LocalLabel2 = new QLabel(PublishPage);
    Label43 = new QLabel(QStringLiteral("New FTP Location:"), PublishPage);
    AddFTPBtn = pictureButton(addLocationPicture(), PublishPage);
    FTPComboBox = new QComboBox(PublishPage);
    FTPComboBox->setEditable(true);
    FTPComboBox->setInsertPolicy(QComboBox::NoInsert);
    UserIDLabel = new QLabel(QStringLiteral("User ID:"), PublishPage);
    UserIDField = textField(PublishPage);
    PasswordLabel = new QLabel(QStringLiteral("Password:"), PublishPage);
    PasswordField = textField(PublishPage);
    PasswordField->setEchoMode(QLineEdit::Password);
    PasswordField->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    FileNameLabel = new QLabel(QStringLiteral("Name of RSS File:"), PublishPage);
    FileNameField = textField(PublishPage);
    FeedAddressLabel = new QLabel(QStringLiteral("Feed address:"), PublishPage);
    FeedAddressField = textField(PublishPage);
    FeedAddressField->setToolTip(
        QStringLiteral("The address where readers fetch the published file."));
    HubLabel = new QLabel(QStringLiteral("WebSub hub:"), PublishPage);
    HubField = textField(PublishPage);
    HubField->setToolTip(QStringLiteral("The hub told of every new publication (optional)."));
    KeepTopicsLabel = new QLabel(QStringLiteral("Keep at most:"), PublishPage);
    // At 0, the minimum, the box shows "all topics" in place of the number. Other values get the
    // suffix, so 25 reads "25 topics". The top limit is MaxKeptTopics.
    KeepTopicsSpin = spinField(0, MaxKeptTopics, PublishPage);
    KeepTopicsSpin->setSpecialValueText(QStringLiteral("all topics"));
    KeepTopicsSpin->setSuffix(QStringLiteral(" topics"));
    KeepTopicsSpin->setToolTip(
        QStringLiteral("The newest topics a publication keeps; the feed file keeps them all."));

    auto* publish = new QVBoxLayout(PublishPage);
    auto* target = new QGridLayout;
    for (QLabel* l : {Label42, Label43, UserIDLabel, PasswordLabel, FileNameLabel, FeedAddressLabel,
                      HubLabel, KeepTopicsLabel})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    target->addWidget(Label42, 0, 0);
    target->addWidget(SelectLocalBtn, 0, 1);
    target->addWidget(LocalLabel2, 0, 2);
    target->addWidget(Label43, 1, 0);
    target->addWidget(AddFTPBtn, 1, 1);
    target->addWidget(FTPComboBox, 1, 2);
    target->addWidget(UserIDLabel, 2, 0);
    target->addWidget(UserIDField, 2, 2);
    target->addWidget(PasswordLabel, 3, 0);
    target->addWidget(PasswordField, 3, 2);
    target->addWidget(FileNameLabel, 4, 0);
    target->addWidget(FileNameField, 4, 2);
    target->addWidget(FeedAddressLabel, 5, 0);
    target->addWidget(FeedAddressField, 5, 2);
    target->addWidget(HubLabel, 6, 0);
    target->addWidget(HubField, 6, 2);
    target->addWidget(KeepTopicsLabel, 7, 0);
    target->addWidget(KeepTopicsSpin, 7, 2, Qt::AlignLeft);
    target->setColumnStretch(2, 1);
    publish->addLayout(target);
    publish->addStretch(1);

    PublishPanel = panel(PublishPage);
    // Replaces the frameless style that panel() gave with a raised styled frame.
    PublishPanel->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    LocalRadio = new QRadioButton(QStringLiteral("Publish to Local"), PublishPanel);
    FTPRadio = new QRadioButton(QStringLiteral("Publish to FTP"), PublishPanel);
    // Both radios share PublishPanel as parent and so are exclusive; FTP starts chosen.
    FTPRadio->setChecked(true);
    PublishBtn =
        button(QStringLiteral("Publish"), PublishPanel, QStringLiteral("Publish FAQ Page."));
    auto* publishRow = new QHBoxLayout(PublishPanel);
    publishRow->addWidget(LocalRadio);
    publishRow->addWidget(FTPRadio);
    publishRow->addStretch(1);
    publishRow->addWidget(PublishBtn);
    publish->addWidget(PublishPanel);

    PublishPanelBottom = panel(PublishPage);
    auto* bottomRow = new QHBoxLayout(PublishPanelBottom);
    bottomRow->setContentsMargins(0, 0, 0, 0);
    Panel2 = new TCaptionPanel(QStringLiteral(" Publish To: "), PublishPanelBottom);
    Panel2->setCaptionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LocalLabel = new QLabel(Panel2);
    auto* panel2Row = new QHBoxLayout(Panel2);
    // The left margin is the caption's width plus 12, so LocalLabel starts after the caption text.
    // For example, a 70 px caption gives an 82 px margin. The panel is at least 8 px taller than
    // the label.
    panel2Row->setContentsMargins(Panel2->fontMetrics().horizontalAdvance(Panel2->caption()) + 12,
                                  2, 4, 2);
    panel2Row->addWidget(LocalLabel, 1);
    Panel2->setMinimumHeight(LocalLabel->sizeHint().height() + 8);
    bottomRow->addWidget(Panel2);
    publish->addWidget(PublishPanelBottom);
}

void TForm1::buildAboutPage() {
    auto* about = new QVBoxLayout(AboutPage);
    // The About memo is left editable here.
    AboutMemo = new QPlainTextEdit(AboutPage);
    about->addWidget(AboutMemo);
}

// Must run after buildFeedInfoPage and buildTopicsPage. It static_casts RequiredTab's layout to
// the QFormLayout that formOn set, and TopicFields' layout to its QGridLayout. It adds the Podcast
// check box, a hidden Podcast tab, the Choose file button and the episode fields.
void TForm1::buildPodcastControls() {
    PodcastCheck = new QCheckBox(QStringLiteral("Podcast"), RequiredTab);
    PodcastCheck->setToolTip(QStringLiteral("Show the Podcast tab for this feed"));
    // An empty label puts the check box in the field column, under the Link field.
    static_cast<QFormLayout*>(RequiredTab->layout())->addRow(QString(), PodcastCheck);

    PodcastTab = tab(FeedTabs, QStringLiteral("Podcast"));
    // The tab keeps its place in the tab order but stays hidden until something makes it visible.
    FeedTabs->setTabVisible(FeedTabs->indexOf(PodcastTab), false);
    // The tab scrolls: it holds more rows than the window is high.
    auto* page = new QVBoxLayout(PodcastTab);
    page->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(PodcastTab);
    // The inner widget takes the scroll area's width, and a scroll bar appears only when the rows
    // are taller than the tab.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    page->addWidget(scroll);
    auto* inner = new QWidget;
    scroll->setWidget(inner);
    // A non-editable combo box filled with the given entries.
    auto choices = [](const QStringList& entries, QWidget* parent) {
        auto* box = new QComboBox(parent);
        box->addItems(entries);
        return box;
    };
    PodcastAuthorEdit = textField(inner);
    PodcastOwnerNameEdit = textField(inner);
    PodcastOwnerEmailEdit = textField(inner);
    PodcastImageEdit = textField(inner);
    PodcastCategoryBox = new QComboBox(inner);
    // The empty first item stands for no category. One item follows for each group returned by
    // applePodcastCategories, in that order, built from its UTF-16 data and size. The subcategory
    // box is left empty here.
    PodcastCategoryBox->addItem(QString());
    for (const PodcastCategoryGroup& group : applePodcastCategories())
        PodcastCategoryBox->addItem(QString::fromUtf16(group.name.data(), group.name.size()));
    PodcastSubcategoryBox = new QComboBox(inner);
    PodcastExplicitBox =
        choices({QString(), QStringLiteral("false"), QStringLiteral("true")}, inner);
    PodcastTypeBox =
        choices({QString(), QStringLiteral("episodic"), QStringLiteral("serial")}, inner);
    PodcastNewFeedUrlEdit = textField(inner);
    PodcastBlockCheck = new QCheckBox(QStringLiteral("Block"), inner);
    PodcastBlockCheck->setToolTip(QStringLiteral("Keep the podcast out of Apple Podcasts"));
    PodcastCompleteCheck = new QCheckBox(QStringLiteral("Complete"), inner);
    PodcastCompleteCheck->setToolTip(QStringLiteral("No more episodes will come"));
    PodcastGuidEdit = textField(inner);
    PodcastGuidBtn =
        button(QStringLiteral("Make"), inner, QStringLiteral("Make the guid from the feed's link"));
    PodcastLockedBox = choices({QString(), QStringLiteral("no"), QStringLiteral("yes")}, inner);
    PodcastLockedOwnerEdit = textField(inner);
    PodcastFundingUrlEdit = textField(inner);
    PodcastFundingTextEdit = textField(inner);
    MediaAddressEdit = textField(inner);
    MediaAddressEdit->setToolTip(
        QStringLiteral("The web address the media files are published at"));
    MediaFolderEdit = textField(inner);
    MediaFolderEdit->setToolTip(
        QStringLiteral("The folder on this machine holding the media files"));

    // Puts two widgets side by side with equal stretch and an optional caption label between them.
    // An empty caption adds no label.
    auto pair = [](QWidget* first, const QString& caption, QWidget* second) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(first, 1);
        if (!caption.isEmpty())
            layout->addWidget(new QLabel(caption));
        layout->addWidget(second, 1);
        return row;
    };
    auto* podcast = formOn(inner);
    podcast->addRow(QStringLiteral("Author:"), PodcastAuthorEdit);
    podcast->addRow(QStringLiteral("Owner:"),
                    pair(PodcastOwnerNameEdit, QStringLiteral("Email:"), PodcastOwnerEmailEdit));
    podcast->addRow(QStringLiteral("Artwork:"), PodcastImageEdit);
    podcast->addRow(QStringLiteral("Category:"),
                    pair(PodcastCategoryBox, QString(), PodcastSubcategoryBox));
    podcast->addRow(QStringLiteral("Explicit:"),
                    pair(PodcastExplicitBox, QStringLiteral("Type:"), PodcastTypeBox));
    podcast->addRow(QStringLiteral("New Feed URL:"), PodcastNewFeedUrlEdit);
    podcast->addRow(QString(), pair(PodcastBlockCheck, QString(), PodcastCompleteCheck));
    podcast->addRow(QStringLiteral("Podcast GUID:"), withButton(PodcastGuidEdit, PodcastGuidBtn));
    podcast->addRow(QStringLiteral("Locked:"),
                    pair(PodcastLockedBox, QStringLiteral("Owner:"), PodcastLockedOwnerEdit));
    podcast->addRow(QStringLiteral("Funding:"),
                    pair(PodcastFundingUrlEdit, QStringLiteral("Text:"), PodcastFundingTextEdit));
    podcast->addRow(QStringLiteral("Media Address:"), MediaAddressEdit);
    podcast->addRow(QStringLiteral("Media Folder:"), MediaFolderEdit);

    // Choose file sits beside the enclosure address, in the address's cell.
    auto* topicForm = static_cast<QGridLayout*>(TopicFields->layout());
    int enclosureRow = 0, column = 0, rowSpan = 0, columnSpan = 0;
    // Reads the enclosure field's cell. From buildTopicsPage this is row 2, column 1, spanning
    // 1×1, since its button holds column 2. The field is then taken out of the grid, wrapped with
    // the new button and put back in the same cell.
    topicForm->getItemPosition(topicForm->indexOf(TopicEnclosure), &enclosureRow, &column, &rowSpan,
                               &columnSpan);
    topicForm->removeWidget(TopicEnclosure);
    ChooseMediaBtn = button(QStringLiteral("Choose file..."), TopicFields,
                            QStringLiteral("Fill the enclosure from a media file on this machine"));
    topicForm->addWidget(withButton(TopicEnclosure, ChooseMediaBtn), enclosureRow, column, rowSpan,
                         columnSpan);

    // A checkable tool button with an arrow and text. The episode fields start hidden.
    EpisodeToggle = new QToolButton(TopicFields);
    EpisodeToggle->setText(QStringLiteral("Podcast"));
    EpisodeToggle->setCheckable(true);
    EpisodeToggle->setArrowType(Qt::RightArrow);
    EpisodeToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    EpisodeToggle->setAutoRaise(true);
    EpisodeFields = new QWidget(TopicFields);
    EpisodeFields->hide();
    EpisodeDurationEdit = textField(EpisodeFields);
    EpisodeNumberEdit = textField(EpisodeFields);
    EpisodeSeasonEdit = textField(EpisodeFields);
    EpisodeTypeBox = choices(
        {QString(), QStringLiteral("full"), QStringLiteral("trailer"), QStringLiteral("bonus")},
        EpisodeFields);
    EpisodeExplicitBox =
        choices({QString(), QStringLiteral("false"), QStringLiteral("true")}, EpisodeFields);
    EpisodeImageEdit = textField(EpisodeFields);
    EpisodeTitleEdit = textField(EpisodeFields);
    EpisodeTranscriptUrlEdit = textField(EpisodeFields);
    EpisodeTranscriptTypeEdit = textField(EpisodeFields);
    EpisodeChaptersUrlEdit = textField(EpisodeFields);
    EpisodeChaptersTypeEdit = textField(EpisodeFields);
    EpisodePersonNameEdit = textField(EpisodeFields);
    EpisodePersonRoleEdit = textField(EpisodeFields);
    EpisodePersonHrefEdit = textField(EpisodeFields);
    EpisodePersonImgEdit = textField(EpisodeFields);
    auto* episode = new QGridLayout(EpisodeFields);
    episode->setContentsMargins(0, 0, 0, 0);
    episode->setVerticalSpacing(3);
    int row = 0;
    // Two fields a line keeps the group short.
    auto twoFields = [&](const QString& first, QWidget* firstField, const QString& second,
                         QWidget* secondField) {
        episode->addWidget(label(first), row, 0);
        episode->addWidget(firstField, row, 1);
        episode->addWidget(label(second), row, 2);
        episode->addWidget(secondField, row, 3);
        ++row;
    };
    twoFields(QStringLiteral("Duration:"), EpisodeDurationEdit, QStringLiteral("Type:"),
              EpisodeTypeBox);
    twoFields(QStringLiteral("Episode:"), EpisodeNumberEdit, QStringLiteral("Season:"),
              EpisodeSeasonEdit);
    twoFields(QStringLiteral("Title:"), EpisodeTitleEdit, QStringLiteral("Explicit:"),
              EpisodeExplicitBox);
    // The image row spans columns 1–3. The episode rows run Duration 0, Episode 1, Title 2, Image
    // 3, Transcript 4, Chapters 5, Person 6, Person Link 7.
    episode->addWidget(label(QStringLiteral("Image:")), row, 0);
    episode->addWidget(EpisodeImageEdit, row++, 1, 1, 3);
    twoFields(QStringLiteral("Transcript:"), EpisodeTranscriptUrlEdit, QStringLiteral("Type:"),
              EpisodeTranscriptTypeEdit);
    twoFields(QStringLiteral("Chapters:"), EpisodeChaptersUrlEdit, QStringLiteral("Type:"),
              EpisodeChaptersTypeEdit);
    twoFields(QStringLiteral("Person:"), EpisodePersonNameEdit, QStringLiteral("Role:"),
              EpisodePersonRoleEdit);
    twoFields(QStringLiteral("Person Link:"), EpisodePersonHrefEdit, QStringLiteral("Image:"),
              EpisodePersonImgEdit);
    // The first field of each pair gets twice the spare width of the second.
    episode->setColumnStretch(1, 2);
    episode->setColumnStretch(3, 1);
    // rowCount includes the stretch row 11 set in buildTopicsPage, so end is 12. That row's
    // stretch is cleared, the toggle goes in row 12 and the episode fields in row 13, and row 14
    // takes over the spare height.
    const int end = topicForm->rowCount();
    topicForm->setRowStretch(end - 1, 0);
    topicForm->addWidget(EpisodeToggle, end, 0, 1, 3, Qt::AlignLeft);
    topicForm->addWidget(EpisodeFields, end + 1, 0, 1, 3);
    topicForm->setRowStretch(end + 2, 1);
}
