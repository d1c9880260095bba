// TForm1's conversion of feeds of other kinds: a file the feed check refused
// that is an Atom, RSS 1.0 or older RSS feed is offered for conversion into a
// new RSS 2.0 file beside it, which is then opened. The file itself is never
// written.
#include "app/Form1.h"

#include "app/Dialogs.h"
#include "feed/FeedConvert.h"
#include "feed/FeedMessages.h"
#include "xml/XmlWriter.h"

#include <QFileInfo>

#include <stdexcept>

bool TForm1::offerFeedConversion(const QString& original, const QByteArray& bytes,
                                 const QUrl& address, bool withCaptureMode) {
    TXmlObjModel source;
    // Text is converted as it stands; only whitespace between elements is layout.
    source.setNormalizeData(false);
    if (!source.loadFromMemory(bytes.constData(), std::size_t(bytes.size())))
        return false;
    const TFeedKind kind = feedKindOf(*source.document());
    if (!isConvertible(kind.format))
        return false;

    // The question names the first free name; a file taking it meanwhile
    // moves the conversion on to the next, which the report names.
    const QString proposed = freeConvertedFeedPath(original);
    if (proposed.isEmpty())
        throw std::runtime_error(
            FeedMessages::cannotCreateFile(convertedFeedPath(original, 1)).toStdString());
    const QString shownName =
        address.isEmpty() ? QFileInfo(original).fileName() : address.toDisplayString();
    if (!dialogs().askYesNo(
            FeedMessages::convertTitle(),
            FeedMessages::offerConversion(shownName, kind.name, QFileInfo(proposed).fileName())))
        return false;

    const TFeedConversion conversion = convertToRss2(*source.document(), address);
    const std::string text = xmlBytes(*conversion.feed);
    const QString written =
        writeConvertedFeed(original, QByteArray(text.data(), qsizetype(text.size())));
    openCheckedFeed(written, withCaptureMode);
    dialogs().showMessage(FeedMessages::feedConverted(written, conversion.notes));
    return true;
}
