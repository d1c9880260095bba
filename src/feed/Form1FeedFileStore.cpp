// TForm1's feed file store: writing the document, the one-step backup and
// Undo, and the quick check of a file about to be opened.
//
// The feed file is written only over the file that was loaded: one that
// another program changed meanwhile is reloaded or overwritten as the user
// says, and never overwritten by an unattended run.
#include "app/Form1.h"

#include "app/AppMessages.h"
#include "app/Dialogs.h"

#include "feed/FeedFiles.h"
#include "xml/XmlWriter.h"

#include <QFile>
#include <QPushButton>

#include <stdexcept>
#include <string>

namespace {

// A file that cannot be read has none of the tags.
bool fileHasFeedTags(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && hasFeedTags(file.readAll());
}

} // namespace

void TForm1::wireFeedFileStore() {
    connectGuarded(UndoBtn, &QPushButton::clicked, &TForm1::UndoBtnClick);
}

void TForm1::SaveXMLFile(const QString& Path) {
    if (Path == BackupFilePath) {
        SaveBackupFile();
        return;
    }
    const bool feedFile = Path == FeedFilePath;
    if (feedFile) {
        // The run writes its feed once, when it has all of it.
        if (run_.feedWritesHeld)
            return;
        checkFeedFileUnchanged();
    }
    XMLObject.saveToSource(Path.toStdString());
    if (feedFile)
        noteFeedFileState();
}

void TForm1::SaveBackupFile() {
    const std::string bytes = xmlBytes(*XMLObject.document());
    writeBackupFile(FeedFilePath, BackupFilePath, QByteArray::fromStdString(bytes));
}

void TForm1::noteFeedFileState() {
    loadedFeed_.path = FeedFilePath;
    loadedFeed_.state = fileStampOf(FeedFilePath);
}

bool TForm1::feedFileChangedElsewhere() const {
    // A feed file that is gone holds nothing to lose: it is written afresh.
    const std::optional<TFileStamp> now = fileStampOf(FeedFilePath);
    return loadedFeed_.path == FeedFilePath && now && !sameFileState(loadedFeed_.state, now);
}

void TForm1::checkFeedFileUnchanged() {
    if (!feedFileChangedElsewhere())
        return;
    if (UnattendedRun)
        throw std::runtime_error(AppMessages::feedChangedDuringRun(FeedFilePath).toStdString());
    if (!dialogs().askYesNo(AppMessages::feedChangedTitle(),
                            AppMessages::feedChangedQuestion(FeedFilePath)))
        return;
    // The other program's feed is shown, and the change made here is given up.
    if (!InViewMode)
        ViewMode(true);
    loadFeedFile(FeedFilePath);
    LoadQandAData();
    selectFirstTopic();
    PositionInList(1);
    throw std::runtime_error(AppMessages::feedReloaded(FeedFilePath).toStdString());
}

void TForm1::FileCopy(const QString& Source, const QString& Destination) {
    fileCopy(Source, Destination);
}

void TForm1::UndoBtnClick() {
    const QString backup = backupPathOf(FeedFilePath);
    if (QFile::exists(backup))
        FileCopy(backup, restoredPathOf(FeedFilePath));
    FormActivate();
}

bool TForm1::ValidTagsInFile(const QString& Path) {
    if (fileHasFeedTags(Path))
        return true;
    const QString backup = backupPathOf(Path);
    if (QFile::exists(backup)) {
        const QString restored = restoredPathOf(Path);
        // The backup replaces the file; what it replaces is kept beside it.
        if (QFile::exists(restored))
            keepDamagedCopy(restored);
        FileCopy(backup, restored);
    }
    if (fileHasFeedTags(Path))
        return true;
    dialogs().showMessage(AppMessages::notProperlyFormatted());
    return false;
}
