/*
 * Puts the Dialogs interface into effect in two ways. QtDialogs shows modal Qt boxes and file
 * dialogs over parent_, runs exec() on each, and turns the button clicked or the row chosen into
 * the return value. StandardErrorDialogs writes each text to standard error as one line, through
 * oneLine and writeStandardErrorLine, and gives the negative answer. openFile and saveFile share
 * runFileDialog, and the findings list uses WrappingDelegate to size its rows. parent_ stays null
 * until setParentWindow is called, and then the boxes open without a parent.
 */
#include "app/Dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

void QtDialogs::showMessage(const QString& text) {
    QMessageBox::information(parent_, QStringLiteral("Quillo"), text, QMessageBox::Ok);
}

void QtDialogs::showError(const QString& text) {
    QMessageBox::warning(parent_, QStringLiteral("Quillo"), text, QMessageBox::Ok);
}

// Only a click on Yes gives true; No, Escape or closing the box all leave clickedButton different
// from yes.
bool QtDialogs::askYesNo(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent_);
    QAbstractButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    // Enter pressed out of habit must not do what the question warns of.
    box.setDefaultButton(box.addButton(QStringLiteral("&No"), QMessageBox::NoRole));
    box.exec();
    return box.clickedButton() == yes;
}

Dialogs::Answer QtDialogs::askYesNoCancel(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent_);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    // Escape and the title bar's close button press Cancel; the last comparison also maps any
    // other ending to Cancel.
    box.setEscapeButton(box.addButton(QStringLiteral("&Cancel"), QMessageBox::RejectRole));
    box.setDefaultButton(yes);
    box.exec();
    if (box.clickedButton() == yes)
        return Answer::Yes;
    return box.clickedButton() == no ? Answer::No : Answer::Cancel;
}

std::optional<QString> QtDialogs::prompt(const QString& caption, const QString& question,
                                         const QString& initialText) {
    // ok stays false when the user cancels; an accepted empty text is returned as an empty string,
    // not as nullopt.
    bool ok = false;
    QString text =
        QInputDialog::getText(parent_, caption, question, QLineEdit::Normal, initialText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

namespace {

// Rows as high as the last column's text wrapped in its width: the tree's
// own size hint measures each cell as one unbroken line. The other columns
// keep one line, and their width from their contents.
class WrappingDelegate : public QStyledItemDelegate {
public:
    explicit WrappingDelegate(QTreeView* view) : QStyledItemDelegate(view), view_(view) {}

    // For the last column, the option is copied, filled for this cell and given WrapText, and its
    // rect is set to the column's current width with a height of 1. The style then returns the
    // height the text needs when wrapped in that width. For example, a message 600 px long in a
    // 300 px column gives about two lines.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Columns other than the last keep the base hint of one unbroken line.
        if (index.column() != index.model()->columnCount() - 1)
            return QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        cell.features |= QStyleOptionViewItem::WrapText;
        cell.rect = QRect(0, 0, view_->columnWidth(index.column()), 1);
        return view_->style()->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), view_);
    }

private:
    QTreeView* view_;
};

std::optional<QString> runFileDialog(QWidget* parent, const FileDialogRequest& request,
                                     QFileDialog::AcceptMode mode) {
    // Opening accepts only an existing file; saving accepts any name, and QFileDialog in save mode
    // asks before an existing file is overwritten.
    QFileDialog dialog(parent, request.title, request.directory, request.filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    // Cancel, or an accept with nothing selected, gives nullopt; otherwise the first selected path
    // is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

std::optional<QString> QtDialogs::openFile(const FileDialogRequest& request) {
    return runFileDialog(parent_, request, QFileDialog::AcceptOpen);
}

std::optional<QString> QtDialogs::saveFile(const FileDialogRequest& request) {
    return runFileDialog(parent_, request, QFileDialog::AcceptSave);
}

std::optional<QString> QtDialogs::browseFolder(const FolderDialogRequest& request) {
    QFileDialog dialog(parent_, request.title, request.initialDirectory);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("OK"));
    // The status text is shown only as the dialog's tooltip, and only when it is not empty.
    if (!request.statusText.isEmpty())
        dialog.setToolTip(request.statusText);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

// Returns the chosen item's top-level index, which equals its index in rows because the items are
// added in the order of rows.
std::optional<int> QtDialogs::chooseFinding(const QString& title, const QList<FindingRow>& rows) {
    QDialog dialog(parent_);
    dialog.setWindowTitle(title);
    dialog.setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(&dialog);

    // A flat list the keyboard walks row by row; Enter or a double click
    // chooses the current row.
    auto* list = new QTreeWidget(&dialog);
    list->setColumnCount(3);
    list->setHeaderLabels(
        {QStringLiteral("Severity"), QStringLiteral("Where"), QStringLiteral("Message")});
    list->setRootIsDecorated(false);
    // The message takes the width the other columns leave and wraps in it,
    // so it is read whole at any size of the dialog.
    list->setWordWrap(true);
    list->setItemDelegate(new WrappingDelegate(list));
    list->setUniformRowHeights(false);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setTextElideMode(Qt::ElideRight);
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const FindingRow& row : rows) {
        auto* item = new QTreeWidgetItem(QStringList{row.severity, row.where, row.message});
        // A message cut off by the column's width can be read whole here.
        item->setToolTip(1, row.where);
        item->setToolTip(2, row.message);
        items.append(item);
    }
    list->addTopLevelItems(items);
    list->header()->setStretchLastSection(true);
    // Rows take their new heights when the message column's width changes.
    QObject::connect(list->header(), &QHeaderView::sectionResized, list,
                     [list] { list->doItemsLayout(); });
    list->resizeColumnToContents(0);
    list->resizeColumnToContents(1);
    // Severity and Where are fitted to their contents, with Where capped at 280 px; a 400 px path
    // is cut at the right (ElideRight) so the message keeps its room.
    list->setColumnWidth(1, qMin(list->columnWidth(1), 280));
    // With no rows there is no current item and OK is disabled, so only Close or Escape can end
    // the dialog, which gives nullopt.
    if (!items.isEmpty())
        list->setCurrentItem(items.constFirst());
    layout->addWidget(list);

    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    ok->setEnabled(!items.isEmpty());
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A double click or Enter on a row accepts at once, choosing the current row.
    QObject::connect(list, &QTreeWidget::itemActivated, &dialog, &QDialog::accept);

    // Never larger than the screen, whatever the scale: the buttons stay in reach.
    QSize size(760, 320);
    // Without a parent the primary screen is used. An available area of 800×560 bounds the size to
    // 720×504, so the dialog becomes 720×320.
    if (const QScreen* screen = parent_ ? parent_->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    dialog.resize(size);
    list->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const int chosen = list->indexOfTopLevelItem(list->currentItem());
    // An accept with no current item gives -1 from indexOfTopLevelItem, and that becomes nullopt.
    if (chosen < 0)
        return std::nullopt;
    return chosen;
}

bool QtDialogs::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

QString oneLine(const QString& text) {
    // The expression is built once. A run such as "\r\n\r\n" counts as one break, so "a\r\n\r\nb"
    // becomes "a b".
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    // The copy is needed because replace changes the string it is called on.
    return QString(text).replace(lineBreaks, QStringLiteral(" "));
}

void writeStandardErrorLine(const QString& text) {
    // The text is flattened before the newline is added, so each call writes exactly one line,
    // encoded as UTF-8.
    const QByteArray line = oneLine(text).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    // Flushing puts the line out at once, before anything that follows, such as the program
    // ending.
    std::fflush(stderr);
}

void StandardErrorDialogs::showMessage(const QString& text) {
    writeStandardErrorLine(text);
}

void StandardErrorDialogs::showError(const QString& text) {
    writeStandardErrorLine(text);
}

// The title is dropped and only the text is written; false stands for No.
bool StandardErrorDialogs::askYesNo(const QString&, const QString& text) {
    writeStandardErrorLine(text);
    return false;
}

Dialogs::Answer StandardErrorDialogs::askYesNoCancel(const QString&, const QString& text) {
    writeStandardErrorLine(text);
    return Answer::Cancel;
}

std::optional<QString> StandardErrorDialogs::prompt(const QString&, const QString&,
                                                    const QString&) {
    // Nothing is written for a prompt; it counts as cancelled.
    return std::nullopt;
}

std::optional<QString> StandardErrorDialogs::openFile(const FileDialogRequest&) {
    return std::nullopt;
}

std::optional<QString> StandardErrorDialogs::saveFile(const FileDialogRequest&) {
    return std::nullopt;
}

std::optional<QString> StandardErrorDialogs::browseFolder(const FolderDialogRequest&) {
    return std::nullopt;
}

std::optional<int> StandardErrorDialogs::chooseFinding(const QString&,
                                                     const QList<FindingRow>& rows) {
    // Each row is written as "severity: where: message", each on its own line through oneLine.
    for (const FindingRow& row : rows)
        writeStandardErrorLine(row.severity + QStringLiteral(": ") + row.where +
                               QStringLiteral(": ") + row.message);
    return std::nullopt;
}

// No address is opened, so the answer is that no handler took it.
bool StandardErrorDialogs::openUrl(const QUrl&) {
    return false;
}
