/*
 * Collects the user-facing texts of channel and topic editing as inline functions, so each wording
 * comes from one place. Most return QString. The two no-channel texts return plain C strings,
 * which suit building a std::runtime_error.
 */
#pragma once
// Every message text and prompt of channel and topic editing, once.

#include <QString>

namespace EditingMessages {

inline QString domainPathCaption() {
    return QStringLiteral("Domain Path");
}
inline QString domainPathQuestion() {
    return QStringLiteral("Please Enter Domain Path for Category.");
}
inline QString permanentLinkCaption() {
    return QStringLiteral("Permanent Link");
}
inline QString permanentLinkQuestion() {
    return QStringLiteral("Is this GUID the topic's permanent address?");
}
inline QString enclosureNotProbed(const QString& reason) {
    return QStringLiteral("The enclosure's length and type were left as they were: %1.")
        .arg(reason);
}
// trimmed drops the trailing space left by an empty phrase, so status 404 with no phrase gives
// "the server answered 404".
inline QString enclosureStatus(int status, const QString& phrase) {
    return QStringLiteral("the server answered %1 %2").arg(status).arg(phrase).trimmed();
}
inline QString enclosureNotMedia(const QString& type) {
    // An empty type picks the wording that names no type, instead of showing empty quotes.
    return type.isEmpty() ? QStringLiteral("the server named no media type")
                          : QStringLiteral("\"%1\" is not a media type").arg(type);
}
inline QString channelNodeNotRemovable() {
    return QStringLiteral("This object cannot be removed. Click on the Publication menu to "
                          "create a new Publication.");
}
// A document without a channel has nowhere to hold a field or a topic.
inline const char* noChannelForField() {
    return "The feed has no channel to hold this field.";
}
inline const char* noChannelForTopic() {
    return "The feed has no channel to hold the topic.";
}
// The podcast GUID is made from the channel link.
inline QString podcastGuidNeedsLink() {
    return QStringLiteral("The podcast GUID is made from the feed's link: please enter the link "
                          "first.");
}
inline QString mediaTypeUnknown(const QString& fileName) {
    // The file name is joined with no separator of its own, which is why the rest of the message
    // begins with a space.
    return fileName + QStringLiteral(" is no audio or video file known here: its type is left "
                                     "empty.");
}
inline QString chooseMediaTitle() {
    return QStringLiteral("Choose Media File");
}

} // namespace EditingMessages
