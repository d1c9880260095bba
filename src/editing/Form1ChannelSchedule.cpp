// TForm1's channel schedule and logo size: the dates, the time to live, the
// skip lists and the logo's width and height, written on every focus exit.
#include "app/Form1.h"

#include "editing/ChannelSchedule.h"
#include "feed/Clock.h"
#include "feed/FeedDate.h"
#include "feed/FeedLookups.h"

#include <QDateEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

namespace {

// Gathers the text of each checked row in list order, and these texts become the skip list's
// entries exactly as shown.
QStringList checkedEntries(const QListWidget* list) {
    QStringList checked;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            checked << list->item(i)->text();
    return checked;
}

// A spin field whose text is no whole number counts as 0, whatever value it
// held before the text was typed.
int spinValue(const QSpinBox* spin) {
    // cleanText strips the spin box's prefix, suffix and surrounding spaces, so only the typed
    // number is parsed.
    return decimalOrZero(spin->cleanText().toStdU16String());
}

} // namespace

void TForm1::wireChannelSchedule() {
    // Every schedule control reports its focus events to ScheduleFocusEvent. The two buttons write
    // at once instead of waiting for a focus exit.
    for (QWidget* control : std::initializer_list<QWidget*>{
             DatePicker, TimePicker, BuildDatePicker, BuildTimePicker, TTLSpin, HoursCheckListBox,
             DaysCheckListBox, ImageWSpin, ImageHSpin})
        watchEvents(control, &TForm1::ScheduleFocusEvent);
    connectGuarded(SetTimeBtn, &QPushButton::clicked, &TForm1::SetTimeBtnClick);
    connectGuarded(SetBuildTimeBtn, &QPushButton::clicked, &TForm1::SetBuildTimeBtnClick);
}

bool TForm1::ScheduleFocusEvent(QObject* watched, QEvent* event) {
    // Only leaving a control writes. The event is never consumed, so the control still handles it
    // normally.
    if (focusMove(watched, event) != FocusMove::Leave)
        return false;
    if (watched == DatePicker || watched == TimePicker || watched == BuildDatePicker ||
        watched == BuildTimePicker)
        guarded([this, watched] { DatePickerExit(watched); });
    else
        guarded([this, watched] { TTLSpinExit(watched); });
    return false;
}

void TForm1::SetChannelTime(QWidget* Picker) {
    // The pickers come in pairs, and either picker of a pair writes the same element from both its
    // date and its time.
    const bool published = Picker == DatePicker || Picker == TimePicker;
    const QString text = published ? feedDateText(DatePicker->date(), TimePicker->time())
                                   : feedDateText(BuildDatePicker->date(), BuildTimePicker->time());
    writeChannelDate(XMLObject.document(), published ? u"pubDate" : u"lastBuildDate", text);
    // Each write saves the feed file and then reloads the view from the document.
    SaveXMLFile(FeedFilePath);
    LoadQandAData();
}

void TForm1::DatePickerExit(QObject* Sender) {
    SetChannelTime(qobject_cast<QWidget*>(Sender));
}

void TForm1::SetTimeBtnClick() {
    // The pickers are set before the write, so the shown values and the written date agree.
    const QDateTime now = GetLocalTimeNUTC();
    DatePicker->setDate(now.date());
    TimePicker->setTime(now.time());
    SetChannelTime(DatePicker);
}

void TForm1::SetBuildTimeBtnClick() {
    const QDateTime now = GetLocalTimeNUTC();
    BuildDatePicker->setDate(now.date());
    BuildTimePicker->setTime(now.time());
    SetChannelTime(BuildDatePicker);
}

void TForm1::TTLSpinExit(QObject* Sender) {
    const TXmlDocumentPtr& doc = XMLObject.document();
    // Date and skip-list writes always change the document. Only the number writers can report
    // that there was nothing to change. An unknown sender returns before anything is saved.
    bool written = true;
    if (Sender == TTLSpin)
        written = writeTimeToLive(doc, spinValue(TTLSpin));
    else if (Sender == ImageWSpin)
        written = writeLogoSize(doc, u"width", spinValue(ImageWSpin));
    else if (Sender == ImageHSpin)
        written = writeLogoSize(doc, u"height", spinValue(ImageHSpin));
    else if (Sender == DaysCheckListBox)
        writeSkipList(doc, u"skipDays", u"day", checkedEntries(DaysCheckListBox));
    else if (Sender == HoursCheckListBox)
        writeSkipList(doc, u"skipHours", u"hour", checkedEntries(HoursCheckListBox));
    else
        return;
    if (!written)
        return;
    SaveXMLFile(FeedFilePath);
    LoadQandAData();
}
