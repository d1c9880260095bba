/*
 * Checks a parsed RSS 2.0 document and returns findings, each an error or warning tagged with a
 * scope, the item's index and headline when inside an item, and the element and attribute
 * concerned. Checker walks rss, then the channel, then every item, using one table of ChildRule or
 * AttributeRule rows per parent. survey reports unknown and repeated children, checkChildren
 * reports missing needed ones and calls the member check each row names, and Within swaps the
 * walker's holder, path and listed values while a nested parent is walked. After that walk,
 * PodcastChecker appends podcast rules to the same vector, using fetched artwork and enclosure
 * facts when given, and checkFeed stable-sorts the result by scope and item. findingPlace and
 * severityName turn a finding into display text.
 */
#include "feed/FeedCheck.h"

#include "feed/FeedValues.h"
#include "feed/PodcastCategories.h"
#include "feed/PodcastCheck.h"
#include "feed/PodcastFields.h"
#include "feed/PodcastGuid.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>

namespace {

using U16 = std::u16string;
using U16View = std::u16string_view;

// What a message quotes of a value: enough to recognise it, on one line.
constexpr std::size_t QuotedValueLimit = 60;
// A headline in a finding's place: the start is enough to find the topic.
constexpr std::size_t PlaceHeadlineLimit = 40;

// Shown in the error for a date that dateForm calls Bad, as the form to copy.
constexpr U16View FeedDateExample = u"Mon, 07 Dec 2026 10:00:00 +0000";

// Largest logo RSS 2.0 allows.
constexpr unsigned long long MaxImageWidth = 144;
// Both limits are inclusive in checkSize: a width of 144 passes and 145 is reported.
constexpr unsigned long long MaxImageHeight = 400;

// ---------------------------------------------------------------------------
// Message text

// The value on one line, runs of blanks as one space, cut at limit.
U16 oneLine(U16View v, std::size_t limit) {
    // Trims first, then turns each run of blanks into one space, so "  a \n\t b " becomes "a b".
    U16 out;
    bool space = false;
    for (char16_t c : trimmedValue(v)) {
        if (isBlank(c)) {
            space = true;
            continue;
        }
        if (space)
            out += u' ';
        space = false;
        out += c;
    }
    // Keeps at most limit units before the appended "...". If the last kept unit is a high
    // surrogate it is dropped too, and trailing spaces are removed: "abc def" cut at 4 gives
    // "abc...".
    if (out.size() > limit) {
        std::size_t cut = limit;
        // Never split a surrogate pair.
        if (out[cut - 1] >= 0xD800 && out[cut - 1] <= 0xDBFF)
            --cut;
        out.resize(cut);
        while (!out.empty() && out.back() == u' ')
            out.pop_back();
        out += u"...";
    }
    return out;
}

U16 quoted(U16View v) {
    return u"\"" + oneLine(v, QuotedValueLimit) + u"\"";
}

// Digits are prepended one at a time, so 145 goes "5", "45", "145". The do-while makes 0 come out
// as "0" rather than empty.
U16 decimal(unsigned long long n) {
    U16 out;
    do {
        out.insert(out.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    } while (n);
    return out;
}

// ---------------------------------------------------------------------------
// Tree helpers

const TXmlElement* asElementRaw(const TXmlNode* node) {
    // Null for any non-element, including the document node, which is what ends the ancestor walks
    // below.
    return node && node->nodeType() == ELEMENT_NODE ? static_cast<const TXmlElement*>(node)
                                                    : nullptr;
}

// An attribute by exact name, or null.
const U16* attribute(const TXmlElement& e, U16View name) {
    // Matches the qualified name as written, with no namespace resolution. The pointer refers to
    // the attribute's stored value.
    if (const TXmlNamedNodeMap* attrs = e.attributes())
        for (const TXmlAttributePtr& a : attrs->items())
            if (a->nodeName() == name)
                return &a->nodeValue();
    return nullptr;
}

// The default namespace in force at an element.
U16 defaultNamespaceAt(const TXmlElement& e) {
    // The nearest xmlns wins. With none the result is empty, the same as an explicit empty
    // declaration.
    for (const TXmlElement* el = &e; el; el = asElementRaw(el->parentNode().get()))
        if (const U16* ns = attribute(*el, u"xmlns"))
            return *ns;
    return {};
}

// The prefix of a name such as "atom:link" is declared on the element or above.
bool prefixDeclared(const TXmlElement& e, U16View prefix) {
    // The xml prefix is bound by the Namespaces in XML recommendation without any declaration.
    if (prefix == u"xml")
        return true;
    const U16 declaration = u"xmlns:" + U16(prefix);
    for (const TXmlElement* el = &e; el; el = asElementRaw(el->parentNode().get()))
        if (attribute(*el, declaration))
            return true;
    return false;
}

bool hasXmlBase(const TXmlElement& e) {
    for (const TXmlElement* el = &e; el; el = asElementRaw(el->parentNode().get()))
        if (attribute(*el, u"xml:base"))
            return true;
    return false;
}

// No text and no attribute value anywhere inside, the element included.
bool isAllBlank(const TXmlElement& root) {
    // An iterative pre-order walk confined to root: the climb back up stops at root, so root's own
    // siblings are never visited. The first non-blank attribute value, text or CDATA piece ends it
    // with false.
    const TXmlNode* node = &root;
    while (node) {
        if (const TXmlElement* e = asElementRaw(node)) {
            if (const TXmlNamedNodeMap* attrs = e->attributes())
                for (const TXmlAttributePtr& a : attrs->items())
                    if (!trimmedValue(a->nodeValue()).empty())
                        return false;
        } else if (node->nodeType() == TEXT_NODE || node->nodeType() == CDATA_SECTION_NODE) {
            if (!trimmedValue(node->nodeValue()).empty())
                return false;
        }
        if (node->firstChild().get()) {
            node = node->firstChild().get();
            continue;
        }
        while (node != &root && !node->nextSibling().get())
            node = node->parentNode().get();
        node = node == &root ? nullptr : node->nextSibling().get();
    }
    return true;
}

// A null element reads as empty text, which lets Need::Text treat a missing child and a blank one
// alike.
U16 textOfElement(const TXmlElement* e) {
    return e ? U16(trimmedValue(e->text())) : U16();
}

// ---------------------------------------------------------------------------
// Podcasts: what Apple Podcasts and Podcasting 2.0 apps read. Applied only to
// podcast feeds (isPodcastFeed); a value Apple requires is an error when the
// feed declares the iTunes namespace and a warning when only its enclosures
// make it a podcast.

// Apple's artwork: square, from 1400 to 3000 pixels a side.
constexpr unsigned long MinArtworkSide = 1400;
// Sides are compared inclusively, so 1400 and 3000 both pass.
constexpr unsigned long MaxArtworkSide = 3000;

// Each form is tested in podcastFormHint; the comments give what passes.
enum class PodcastForm {
    Text,           // anything but blank
    Url,            // an absolute URL
    MediaType,      // audio/... or video/...
    TrueFalse,      // "true" or "false"
    Yes,            // "Yes"
    YesNo,          // "yes" or "no"
    ShowType,       // "episodic" or "serial"
    EpisodeType,    // "full", "trailer" or "bonus"
    Duration,       // seconds, mm:ss or hh:mm:ss
    Whole,          // a whole number from 1
    Number,         // a decimal number
    Uuid,           // 8-4-4-4-12 hexadecimal digits
    Address,        // an e-mail address
    TranscriptType, // a transcript format apps know
    ChaptersType,   // "application/json+chapters"
};

// How applyRules judges a missing value. Optional is never reported, and InElement only when the
// element is present. The other two apply only when the channel or item counts as a podcast or an
// episode.
enum class PodcastNeed {
    Optional,
    InElement,    // required once the element is there
    Apple,        // required by Apple Podcasts
    AppleEpisode, // required by Apple Podcasts of an episode with a file
};

// One value of an element under the channel or an item.
struct PodcastRule {
    // When child is set, the value is read from the first such child of the element, and findings
    // name both, as in "itunes:owner itunes:email". what stays empty on rows that are never
    // reported missing.
    U16View element;
    U16View child;     // a child element holding the value, or empty
    U16View attribute; // the attribute holding the value, or empty: the text
    PodcastForm form;
    PodcastNeed need;
    U16View what; // "add " + what, when it is missing
};

// clang-format off
// The channel's elements podcast apps read, in the order they are checked.
constexpr PodcastRule ChannelPodcastRules[] = {
    {u"itunes:image", {}, u"href", PodcastForm::Url,
     PodcastNeed::Apple,
     u"the address of the artwork, a square JPEG or PNG of 1400 to 3000 pixels"},
    {u"itunes:category", {}, u"text", PodcastForm::Text,
     PodcastNeed::Apple, u"a category from Apple's list"},
    {u"itunes:explicit", {}, {}, PodcastForm::TrueFalse,
     PodcastNeed::Apple, u"\"true\" or \"false\""},
    {u"itunes:author", {}, {}, PodcastForm::Text,
     PodcastNeed::Apple, u"the name of the podcast's author"},
    {u"itunes:owner", u"itunes:email", {}, PodcastForm::Address,
     PodcastNeed::Apple, u"the owner's e-mail address"},
    {u"itunes:type", {}, {}, PodcastForm::ShowType,
     PodcastNeed::Optional, {}},
    {u"itunes:new-feed-url", {}, {}, PodcastForm::Url,
     PodcastNeed::Optional, {}},
    {u"itunes:block", {}, {}, PodcastForm::Yes,
     PodcastNeed::Optional, {}},
    {u"itunes:complete", {}, {}, PodcastForm::Yes,
     PodcastNeed::Optional, {}},
    {u"podcast:guid", {}, {}, PodcastForm::Uuid,
     PodcastNeed::InElement, u"the podcast's UUID"},
    {u"podcast:locked", {}, {}, PodcastForm::YesNo,
     PodcastNeed::InElement, u"\"yes\" or \"no\""},
    {u"podcast:locked", {}, u"owner", PodcastForm::Address,
     PodcastNeed::Optional, {}},
    {u"podcast:funding", {}, u"url", PodcastForm::Url,
     PodcastNeed::InElement, u"the address of the funding page"},
};

// An episode's.
constexpr PodcastRule ItemPodcastRules[] = {
    {u"enclosure", {}, u"type", PodcastForm::MediaType,
     PodcastNeed::Apple, u"the episode's audio or video file"},
    {u"guid", {}, {}, PodcastForm::Text,
     PodcastNeed::Apple, u"an identifier the episode keeps for good"},
    {u"itunes:duration", {}, {}, PodcastForm::Duration,
     PodcastNeed::AppleEpisode, u"the episode's length, like \"01:02:03\""},
    {u"itunes:episode", {}, {}, PodcastForm::Whole,
     PodcastNeed::Optional, {}},
    {u"itunes:season", {}, {}, PodcastForm::Whole,
     PodcastNeed::Optional, {}},
    {u"itunes:episodeType", {}, {}, PodcastForm::EpisodeType,
     PodcastNeed::Optional, {}},
    {u"itunes:explicit", {}, {}, PodcastForm::TrueFalse,
     PodcastNeed::Optional, {}},
    {u"itunes:image", {}, u"href", PodcastForm::Url,
     PodcastNeed::InElement, u"the address of the episode's artwork"},
    {u"podcast:transcript", {}, u"url", PodcastForm::Url,
     PodcastNeed::InElement, u"the address of the transcript"},
    {u"podcast:transcript", {}, u"type", PodcastForm::TranscriptType,
     PodcastNeed::InElement, u"the transcript's MIME type, like \"text/vtt\""},
    {u"podcast:chapters", {}, u"url", PodcastForm::Url,
     PodcastNeed::InElement, u"the address of the chapters file"},
    {u"podcast:chapters", {}, u"type", PodcastForm::ChaptersType,
     PodcastNeed::InElement, u"\"application/json+chapters\""},
    {u"podcast:person", {}, {}, PodcastForm::Text,
     PodcastNeed::InElement, u"the person's name"},
    {u"podcast:person", {}, u"href", PodcastForm::Url,
     PodcastNeed::Optional, {}},
    {u"podcast:person", {}, u"img", PodcastForm::Url,
     PodcastNeed::Optional, {}},
    {u"podcast:season", {}, {}, PodcastForm::Whole,
     PodcastNeed::InElement, u"the season's number"},
    {u"podcast:episode", {}, {}, PodcastForm::Number,
     PodcastNeed::InElement, u"the episode's number"},
};
// clang-format on

// Formats Podcasting 2.0 names for transcripts, and SubRip's other spelling.
constexpr std::array<U16View, 6> TranscriptTypes = {
    u"text/plain",           u"text/html",      u"text/vtt", u"application/json",
    u"application/x-subrip", u"application/srt"};

// An empty hint when the value has the form; else what to write instead, and
// whether that is only a warning.
std::pair<U16, bool> podcastFormHint(PodcastForm form, U16View v) {
    // Called with a trimmed, non-empty value. The second member is true when a wrong value is only
    // a warning rather than an error.
    switch (form) {
    case PodcastForm::Text:
        return {};
    case PodcastForm::Url:
        return urlForm(v) == UrlForm::Absolute
                   ? std::pair<U16, bool>{}
                   : std::pair<U16, bool>{u"write the full address, like \"https://example.com/a\"",
                                          false};
    case PodcastForm::MediaType:
        return isMediaType(v) ? std::pair<U16, bool>{}
                              : std::pair<U16, bool>{
                                    u"podcast apps play audio and video only: enclose a file of "
                                    u"type \"audio/...\" or \"video/...\"",
                                    false};
    // "true" and "false" are matched exactly. "Yes", "no" or "clean" in any casing only warns,
    // while "TRUE" or "maybe" is an error.
    case PodcastForm::TrueFalse:
        if (v == u"true" || v == u"false")
            return {};
        // The values Apple took before, which apps still read.
        if (equalsIgnoringCase(v, u"yes") || equalsIgnoringCase(v, u"no") ||
            equalsIgnoringCase(v, u"clean"))
            return {u"Apple now reads only \"true\" or \"false\": write one of the two", true};
        return {u"write \"true\" or \"false\"", false};
    // Any casing of "yes" passes. Anything else only warns, since the element can simply be
    // removed.
    case PodcastForm::Yes:
        return equalsIgnoringCase(v, u"yes")
                   ? std::pair<U16, bool>{}
                   : std::pair<U16, bool>{u"only \"Yes\" has a meaning here: write \"Yes\" or "
                                          u"remove the element",
                                          true};
    case PodcastForm::YesNo:
        return v == u"yes" || v == u"no" ? std::pair<U16, bool>{}
                                         : std::pair<U16, bool>{u"write \"yes\" or \"no\"", false};
    case PodcastForm::ShowType:
        return v == u"episodic" || v == u"serial"
                   ? std::pair<U16, bool>{}
                   : std::pair<U16, bool>{u"write \"episodic\" or \"serial\"", false};
    case PodcastForm::EpisodeType:
        return v == u"full" || v == u"trailer" || v == u"bonus"
                   ? std::pair<U16, bool>{}
                   : std::pair<U16, bool>{u"write \"full\", \"trailer\" or \"bonus\"", false};
    case PodcastForm::Duration:
        return isDuration(v) ? std::pair<U16, bool>{}
                             : std::pair<U16, bool>{
                                   u"write hours, minutes and seconds like \"01:02:03\", or the "
                                   u"seconds alone",
                                   false};
    // The value must be at least 1, so a parsed 0 is refused.
    case PodcastForm::Whole: {
        const auto n = wholeNumber(v);
        return n && *n > 0
                   ? std::pair<U16, bool>{}
                   : std::pair<U16, bool>{u"write a whole number from 1, like \"3\"", false};
    }
    case PodcastForm::Number:
        return isDecimalNumber(v) ? std::pair<U16, bool>{}
                                  : std::pair<U16, bool>{u"write a number, like \"3\"", false};
    case PodcastForm::Uuid:
        return isUuidForm(v) ? std::pair<U16, bool>{}
                             : std::pair<U16, bool>{
                                   u"write a UUID like \"917393e3-1b1e-5cef-ace4-edaa54e1f810\", "
                                   u"made once from the feed's address",
                                   false};
    case PodcastForm::Address:
        return isEmailAddress(v) ? std::pair<U16, bool>{}
                                 : std::pair<U16, bool>{u"write an e-mail address, like "
                                                        u"\"joe@example.com\"",
                                                        false};
    // Matched case-insensitively against TranscriptTypes; an unknown type is only a warning.
    case PodcastForm::TranscriptType:
        for (U16View t : TranscriptTypes)
            if (equalsIgnoringCase(v, t))
                return {};
        return {u"apps read \"text/vtt\", \"application/x-subrip\", \"application/json\", "
                u"\"text/html\" or \"text/plain\"",
                true};
    case PodcastForm::ChaptersType:
        return equalsIgnoringCase(v, u"application/json+chapters")
                   ? std::pair<U16, bool>{}
                   : std::pair<U16, bool>{u"apps read \"application/json+chapters\"", true};
    }
    // Reached only for a value outside the enumerators, since every case returns.
    return {};
}

// Looks only at direct children and matches the qualified name exactly. Returns the first match in
// document order, or null.
const TXmlElement* firstChildNamed(const TXmlElement& parent, U16View name) {
    for (const TXmlNode* n = parent.firstChild().get(); n; n = n->nextSibling().get())
        if (const TXmlElement* e = asElementRaw(n); e && e->nodeName() == name)
            return e;
    return nullptr;
}

// Appends podcast findings to the vector the RSS check filled. run sets scope_, item_,
// itemHeadline_ and holder_ before each applyRules call, so add can tag every finding with its
// place. network_ may be null; then the artwork and enclosure answers are not checked.
class PodcastChecker {
public:
    using Headline = U16 (*)(const TXmlElement&);

    PodcastChecker(const TXmlDocument& doc, const PodcastNetworkFacts* network, Headline headline,
                   std::vector<FeedFinding>& out)
        : doc_(doc), network_(network), headline_(headline), out_(out) {}

    void run(const TXmlElement& rss) {
        // Nothing is added unless isPodcastFeed agrees. The mere presence of xmlns:itunes on the
        // rss element, whatever its value, turns missing required values into errors rather than
        // warnings.
        if (!isPodcastFeed(doc_))
            return;
        appleFeed_ = attribute(rss, u"xmlns:itunes") != nullptr;
        scope_ = FeedScope::Document;
        checkNamespace(rss, u"xmlns:itunes", ItunesNamespace);
        checkNamespace(rss, u"xmlns:podcast", PodcastNamespace);
        // Only the rss element's first direct "channel" child is read.
        const TXmlElement* channel = firstChildNamed(rss, u"channel");
        if (!channel)
            return;
        scope_ = FeedScope::Channel;
        holder_ = u"the podcast";
        applyRules(*channel, ChannelPodcastRules);
        checkCategory(*channel);
        checkArtwork(*channel);
        // n is the position in the document-wide item list, the same numbering Checker::checkItems
        // uses. Both checkers' findings for one item therefore carry the same item number and sort
        // together.
        const TXmlNodeList items = doc_.getElementsByTagName(u"item");
        for (long n = 0; n < items.length(); ++n) {
            const TXmlElement* item = asElementRaw(items.item(n).get());
            // Items that are not direct children of this channel are skipped; the RSS walk already
            // warns about them.
            if (!item || item->parentNode().get() != channel)
                continue;
            scope_ = FeedScope::Item;
            item_ = n;
            itemHeadline_ = headline_(*item);
            holder_ = u"the episode";
            applyRules(*item, ItemPodcastRules);
            checkEnclosureAnswer(*item);
        }
    }

private:
    const TXmlDocument& doc_;
    const PodcastNetworkFacts* network_;
    Headline headline_;
    std::vector<FeedFinding>& out_;
    bool appleFeed_ = false;
    FeedScope scope_ = FeedScope::Channel;
    long item_ = -1;
    U16 itemHeadline_;
    U16 holder_;

    // Item findings get the item index and headline; other findings leave those members as
    // FeedFinding sets them.
    void add(FeedSeverity severity, U16 element, U16 attribute, U16 message) {
        FeedFinding f;
        f.severity = severity;
        f.scope = scope_;
        if (scope_ == FeedScope::Item) {
            f.item = item_;
            f.headline = itemHeadline_;
        }
        f.element = std::move(element);
        f.attribute = std::move(attribute);
        f.message = std::move(message);
        out_.push_back(std::move(f));
    }

    // Only a declaration that is present is checked, after trimming; a missing one is not reported
    // here.
    void checkNamespace(const TXmlElement& rss, U16View declaration, U16View uri) {
        const U16* declared = attribute(rss, declaration);
        if (declared && trimmedValue(*declared) != uri)
            add(FeedSeverity::Error, u"rss", U16(declaration),
                U16(declaration) + u" is " + quoted(*declared) +
                    u", which podcast apps do not know: write \"" + U16(uri) + u"\"");
    }

    // For each row: find the first element of that name and read its trimmed text or attribute. If
    // the value is missing, report it when the row's need applies; otherwise test its form.
    void applyRules(const TXmlElement& parent, std::span<const PodcastRule> rules) {
        for (const PodcastRule& rule : rules) {
            const TXmlElement* e = firstChildNamed(parent, rule.element);
            // When the element exists but the named child does not, holder is null and the value
            // counts as missing.
            const TXmlElement* holder =
                e && !rule.child.empty() ? firstChildNamed(*e, rule.child) : e;
            U16 element(rule.element);
            if (!rule.child.empty())
                element += u" " + U16(rule.child);
            U16 value;
            if (holder)
                value = rule.attribute.empty() ? textOfElement(holder)
                        : attribute(*holder, rule.attribute)
                            ? U16(trimmedValue(*attribute(*holder, rule.attribute)))
                            : U16();
            if (value.empty()) {
                // An RSS element's own check reports its blank parts.
                const bool reported = e && rule.element.find(u':') == U16View::npos;
                const bool apple =
                    rule.need == PodcastNeed::Apple || rule.need == PodcastNeed::AppleEpisode;
                // An item without a file is an episode to Apple only in a feed
                // that declares itself a podcast; elsewhere it is just an item.
                const bool episode = scope_ == FeedScope::Channel || appleFeed_ ||
                                     firstChildNamed(parent, u"enclosure");
                // Take a feed without xmlns:itunes. An item with no enclosure and no guid gets
                // nothing from the guid row. An item with an enclosure but no itunes:duration gets
                // a warning from the duration row.
                const bool needed = (rule.need == PodcastNeed::Apple && episode) ||
                                    (rule.need == PodcastNeed::AppleEpisode &&
                                     firstChildNamed(parent, u"enclosure")) ||
                                    (rule.need == PodcastNeed::InElement && e);
                if (needed && !reported) {
                    // The attribute joins the name only when the element exists. A missing
                    // itunes:image reads "has no itunes:image"; one without href reads "has no
                    // itunes:image href".
                    const U16 name = rule.attribute.empty() || !e
                                         ? element
                                         : element + u" " + U16(rule.attribute);
                    // Rows with the Apple or AppleEpisode need drop to a warning in feeds without
                    // xmlns:itunes. InElement rows are always errors.
                    add(apple && !appleFeed_ ? FeedSeverity::Warning : FeedSeverity::Error, element,
                        e ? U16(rule.attribute) : U16(),
                        holder_ + u" has no " + name + u": add " + U16(rule.what));
                }
                continue;
            }
            // The RSS check already reports a type that is no MIME type.
            if (rule.form == PodcastForm::MediaType && !isMimeType(value))
                continue;
            const auto [hint, onlyWarning] = podcastFormHint(rule.form, value);
            if (hint.empty())
                continue;
            const U16 label =
                rule.attribute.empty() ? element : element + u" " + U16(rule.attribute);
            add(onlyWarning ? FeedSeverity::Warning : FeedSeverity::Error, element,
                U16(rule.attribute), label + u" " + quoted(value) + u": " + hint);
        }
    }

    // Reads only the first itunes:category and the first one nested in it. A missing or blank top
    // category is left to its applyRules row. The top category is tested alone first, so a bad one
    // never also draws a subcategory error.
    void checkCategory(const TXmlElement& channel) {
        const TXmlElement* e = firstChildNamed(channel, u"itunes:category");
        const U16* category = e ? attribute(*e, u"text") : nullptr;
        if (!category || trimmedValue(*category).empty())
            return;
        const TXmlElement* sub = firstChildNamed(*e, u"itunes:category");
        const U16* subcategory = sub ? attribute(*sub, u"text") : nullptr;
        if (!isApplePodcastCategory(*category, {})) {
            add(FeedSeverity::Error, u"itunes:category", u"text",
                u"the category " + quoted(*category) +
                    u" is not on Apple's list: pick one of Apple's categories, spelt as Apple "
                    u"spells it (\"Health & Fitness\")");
        } else if (subcategory && !isApplePodcastCategory(*category, *subcategory)) {
            add(FeedSeverity::Error, u"itunes:category itunes:category", u"text",
                u"the subcategory " + quoted(*subcategory) + u" is not one of " +
                    quoted(*category) + u" on Apple's list: pick one of its subcategories");
        }
    }

    // Checks the artwork against the network facts for its trimmed href. A recorded failure wins
    // and an href never fetched is skipped; after that come format, then size.
    void checkArtwork(const TXmlElement& channel) {
        const TXmlElement* e = firstChildNamed(channel, u"itunes:image");
        if (!network_ || !e || !attribute(*e, u"href"))
            return;
        const U16 href(trimmedValue(*attribute(*e, u"href")));
        if (const auto failed = network_->artworkFailures.find(href);
            failed != network_->artworkFailures.end()) {
            add(FeedSeverity::Warning, u"itunes:image", u"href",
                u"the artwork " + quoted(href) + u" could not be read (" + failed->second +
                    u"): make sure it is on the web");
            return;
        }
        const auto fetched = network_->artwork.find(href);
        if (fetched == network_->artwork.end())
            return;
        const ImageFacts facts = imageFactsOf(fetched->second);
        if (facts.format != ImageFormat::Png && facts.format != ImageFormat::Jpeg) {
            add(FeedSeverity::Error, u"itunes:image", u"href",
                u"the artwork " + quoted(href) +
                    u" is not a JPEG or PNG picture: Apple takes only those two");
            return;
        }
        // A zero side means imageFactsOf found no size in the fetched bytes, which is only a
        // warning.
        if (facts.width == 0 || facts.height == 0) {
            add(FeedSeverity::Warning, u"itunes:image", u"href",
                u"the size of the artwork " + quoted(href) +
                    u" could not be read from its first bytes: make sure it is 1400 to 3000 "
                    u"pixels square");
            return;
        }
        const U16 size = decimal(facts.width) + u" x " + decimal(facts.height);
        // Squareness is tested before the range. 1400 x 1401 is reported as not square and 1000 x
        // 1000 as too small, while 1400 x 1400 and 3000 x 3000 pass.
        if (facts.width != facts.height)
            add(FeedSeverity::Error, u"itunes:image", u"href",
                u"the artwork is " + size + u" pixels, not square: make it as wide as it is high");
        else if (facts.width < MinArtworkSide || facts.width > MaxArtworkSide)
            add(FeedSeverity::Error, u"itunes:image", u"href",
                u"the artwork is " + size + u" pixels: make it from " + decimal(MinArtworkSide) +
                    u" to " + decimal(MaxArtworkSide) + u" pixels a side");
    }

    // Only the item's first enclosure is probed, looked up by its trimmed url. An address with no
    // probe result gives no finding.
    void checkEnclosureAnswer(const TXmlElement& item) {
        const TXmlElement* e = firstChildNamed(item, u"enclosure");
        if (!network_ || !e || !attribute(*e, u"url"))
            return;
        const U16 url(trimmedValue(*attribute(*e, u"url")));
        const auto probed = network_->enclosures.find(url);
        if (probed == network_->enclosures.end())
            return;
        const EnclosureProbe& p = probed->second;
        // A failure text is quoted in preference to the status. Any status outside 200 to 299,
        // such as 404, counts as no answer and ends the checks here.
        if (!p.failure.empty() || p.status < 200 || p.status > 299) {
            add(FeedSeverity::Error, u"enclosure", u"url",
                u"the enclosure " + quoted(url) + u" does not answer (" +
                    (p.failure.empty() ? u"status " + decimal(static_cast<unsigned>(p.status))
                                       : p.failure) +
                    u"): upload the file, or correct its address");
            return;
        }
        const U16* length = attribute(*e, u"length");
        const auto stated = length ? wholeNumber(*length) : std::nullopt;
        // Lengths are compared only when the stated one is above zero and the server's is known,
        // meaning not negative. The byte-range test runs even after a length mismatch.
        if (stated && *stated > 0 && p.length >= 0 &&
            *stated != static_cast<unsigned long long>(p.length))
            add(FeedSeverity::Error, u"enclosure", u"length",
                u"the enclosure length is " + decimal(*stated) + u" bytes but the server sends " +
                    decimal(static_cast<unsigned long long>(p.length)) +
                    u": write the file's size, or upload the file again");
        if (!p.acceptsRanges)
            add(FeedSeverity::Error, u"enclosure", u"url",
                u"the server of " + quoted(url) +
                    u" does not take byte ranges, which podcast apps need to seek and resume: "
                    u"turn them on at the server");
    }
};

// ---------------------------------------------------------------------------
// The check

class Checker;

// How often a child may stand under its parent.
enum class Repeat { Once, Many };

// Which occurrences of a child its check reads.
enum class Take {
    First, // the first, as readers take it; in table order, before the Each ones
    Each,  // every one, in document order
};

// Whether a parent must have a child; a missing one is reported as
// "<parent> has no <child>: add <what>". Needed children are Take::First.
enum class Need {
    Optional,
    Element, // the element must be there
    // Whitespace-only text counts as none, since textOfElement trims.
    Text,    // the element must be there and hold text
};

// One RSS child of a parent element; a child the parent's table lacks is no
// RSS 2.0 element there.
struct ChildRule {
    U16View name;
    Repeat repeat;
    Take take;
    Need need;
    void (Checker::*check)(const TXmlElement&); // null: any content will do
    U16View what;                               // "add " + what, when missing
};

// One attribute a parent must have: a missing or blank one is reported as
// "<parent> has no <attribute>: add <what>", any other value checked.
struct AttributeRule {
    U16View name;
    void (Checker::*check)(const U16& element, const U16& attribute, const U16& value);
    U16View what;
};

// Backs the static_assert on the tables. checkChildren tests needs only on First rows, so a needed
// Each row would never be reported missing.
constexpr bool neededChildrenTakeTheFirst(std::span<const ChildRule> rules) {
    for (const ChildRule& rule : rules)
        if (rule.need != Need::Optional && rule.take != Take::First)
            return false;
    return true;
}

// The RSS children of one element, after unknown and repeated ones are reported.
struct Children {
    std::span<const ChildRule> rules;
    // The first child of each rule, by the rule's position; null when none.
    std::vector<const TXmlElement*> firsts;
    // Every child and its rule, in document order.
    std::vector<std::pair<const TXmlElement*, const ChildRule*>> all;

    // A linear search by name. A name outside the table gives null, as does a rule with no such
    // child.
    const TXmlElement* first(U16View name) const {
        for (std::size_t i = 0; i < rules.size(); ++i)
            if (rules[i].name == name)
                return firsts[i];
        return nullptr;
    }
};

// Walks the feed with one table of children per parent element. The checks
// the tables name are public; each reports on one child of the parent being
// walked.
class Checker {
public:
    Checker(const TXmlDocument& doc, const PodcastNetworkFacts* network)
        : doc_(doc), network_(network) {}

    // A missing or non-rss document element is reported alone, and the check stops there, podcast
    // rules included.
    std::vector<FeedFinding> run() {
        const TXmlElementPtr root = doc_.documentElement();
        scope_ = FeedScope::Document;
        if (!root) {
            error({}, {}, u"the document holds no elements: it is not an RSS 2.0 feed");
            return std::move(out_);
        }
        if (root->nodeName() != u"rss") {
            error({}, {},
                  u"the document element is " + quoted(root->nodeName()) +
                      u", not \"rss\": this is not an RSS 2.0 feed");
            return std::move(out_);
        }
        // Children whose default namespace differs from this one are treated as foreign elements,
        // not as RSS ones.
        rssNamespace_ = defaultNamespaceAt(*root);
        checkRss(*root);
        // Runs after the whole RSS walk and appends to the same findings. headlineOfItem is
        // static, so its address fits the Headline pointer.
        PodcastChecker(doc_, network_, &Checker::headlineOfItem, out_).run(*root);
        return std::move(out_);
    }

    // Parents, each walked with its table (below).
    void checkRss(const TXmlElement& rss);
    void checkChannel(const TXmlElement& channel);
    void checkItem(const TXmlElement& item);
    void checkImage(const TXmlElement& image);
    void checkTextInput(const TXmlElement& textInput);
    void checkSkipHours(const TXmlElement& skipHours);
    void checkSkipDays(const TXmlElement& skipDays);
    void checkCloud(const TXmlElement& cloud);
    void checkEnclosure(const TXmlElement& enclosure);

    void checkOldTextInput(const TXmlElement& e) {
        // The spelling of RSS 0.91, which readers still take.
        warning(where(e), {}, u"\"textinput\" is the old spelling: write \"textInput\"");
        // The textInput table and its "textInput " path then apply, so the parts' findings name
        // the current spelling.
        checkTextInput(e);
    }

    // An empty title only warns, and the markup check still runs on it.
    void checkChannelTitle(const TXmlElement& e) {
        if (textOfElement(&e).empty())
            warning(where(e), {}, u"the title is empty: give the channel a name");
        checkMarkup(e);
    }

    void checkChannelDescription(const TXmlElement& e) {
        if (textOfElement(&e).empty())
            warning(where(e), {},
                    u"the description is empty: say in a sentence what the channel is about");
        checkRelativeAddresses(e);
    }

    // Uses the description's text, in which escaped HTML is plain text. An xml:base on the
    // description or on any ancestor suppresses the warning.
    void checkRelativeAddresses(const TXmlElement& description) {
        if (const auto address = firstRelativeAddress(description.text());
            address && !hasXmlBase(description))
            warning(where(description), {},
                    u"the description links to the relative address " + quoted(*address) +
                        u", which readers cannot follow: write the full address");
    }

    // Escaped tags in the text, or elements inside the title itself.
    void checkMarkup(const TXmlElement& title) {
        // The loop stops at the first element child standing directly in the title.
        bool elements = false;
        for (const TXmlNode* node = title.firstChild().get(); node && !elements;
             node = node->nextSibling().get())
            elements = node->nodeType() == ELEMENT_NODE;
        const U16 text = textOfElement(&title);
        if (elements || containsMarkup(text))
            warning(where(title), {},
                    u"the title " + quoted(text) +
                        u" contains markup, which many readers show as it is: write plain text");
    }

    void checkUrlText(const TXmlElement& e) { checkUrl(where(e), {}, label(e), textOfElement(&e)); }

    // An item's empty link is "not set".
    void checkUrlTextUnlessEmpty(const TXmlElement& e) {
        if (const U16 value = textOfElement(&e); !value.empty())
            checkUrl(where(e), {}, label(e), value);
    }

    void checkDate(const TXmlElement& e) {
        const U16& element = e.nodeName();
        const U16 value = textOfElement(&e);
        // Each DateForm gets its own message; only Bad is an error.
        switch (dateForm(value)) {
        case DateForm::Good:
            return;
        case DateForm::TwoDigitYear:
            warning(where(e), {},
                    element + u" " + quoted(value) +
                        u" has a two-digit year: write the year with four digits");
            return;
        case DateForm::WrongDayName:
            warning(where(e), {},
                    element + u" " + quoted(value) +
                        u" names the wrong day of the week: correct the day name or leave it out");
            return;
        case DateForm::Bad:
            error(where(e), {},
                  element + u" " + quoted(value) + u" is not a feed date: write it like \"" +
                      U16(FeedDateExample) + u"\"");
            return;
        }
    }

    void checkPerson(const TXmlElement& e) {
        const U16 value = textOfElement(&e);
        // A name alone, with no e-mail address anywhere in the text, is an error.
        if (!containsEmailAddress(value))
            error(where(e), {},
                  e.nodeName() + u" " + quoted(value) +
                      u" has no e-mail address: write it like \"joe@example.com (Joe Bloggs)\"");
    }

    void checkLanguage(const TXmlElement& e) {
        const U16 value = textOfElement(&e);
        if (!isLanguageCode(value))
            error(where(e), {},
                  u"language " + quoted(value) +
                      u" is not a language code: write it like \"en\", \"en-us\" or \"fr-FR\"");
    }

    // Only whether the text parses as a whole number is tested; no range is imposed.
    void checkTtl(const TXmlElement& e) {
        const U16 value = textOfElement(&e);
        if (!wholeNumber(value))
            error(where(e), {},
                  u"ttl " + quoted(value) +
                      u" is not a whole number of minutes: write it like \"60\"");
    }

    void checkImageUrl(const TXmlElement& e) {
        const U16 url = textOfElement(&e);
        checkUrl(where(e), {}, label(e), url);
        // The extension is read from the text before any "?" or "#", case-insensitively, so
        // "logo.PNG?v=2" passes as a picture. Form and extension are checked independently, so one
        // address can draw both findings.
        const U16View path = U16View(url).substr(0, url.find_first_of(u"?#"));
        bool picture = false;
        for (U16View ext : {u".gif", u".jpg", u".jpeg", u".jpe", u".png"})
            picture = picture || (path.size() >= ext.size() &&
                                  equalsIgnoringCase(path.substr(path.size() - ext.size()), ext));
        if (!picture)
            warning(where(e), {},
                    label(e) + u" " + quoted(url) +
                        u" is not a GIF, JPEG or PNG file: use a .gif, .jpg or .png picture");
    }

    void checkImageWidth(const TXmlElement& e) { checkSize(e, MaxImageWidth, u"wide"); }
    void checkImageHeight(const TXmlElement& e) { checkSize(e, MaxImageHeight, u"high"); }

    void checkHour(const TXmlElement& e) {
        const U16 value = textOfElement(&e);
        const auto hour = wholeNumber(value);
        // listed_ keeps the hour rewritten in decimal from its parsed value, so two spellings that
        // parse to the same number count as one hour.
        if (!hour || *hour > 23)
            error(where(e), {},
                  u"hour " + quoted(value) +
                      u" is not an hour of the day: write a whole number from 0 to 23");
        else if (!listed_.insert(decimal(*hour)).second)
            error(where(e), {}, u"hour " + decimal(*hour) + u" is listed more than once: keep one");
    }

    void checkDay(const TXmlElement& e) {
        const U16 value = textOfElement(&e);
        // Day names must match exactly, case included. For a near miss, indexIgnoringCase supplies
        // the correctly cased name to suggest; otherwise the first entry of EnglishDayNames is
        // suggested.
        if (std::find(EnglishDayNames.begin(), EnglishDayNames.end(), value) ==
            EnglishDayNames.end()) {
            const int near = indexIgnoringCase(EnglishDayNames, value);
            error(where(e), {},
                  u"day " + quoted(value) + u" is not an English day name: write it like \"" +
                      U16(EnglishDayNames[near < 0 ? 0 : near]) + u"\"");
        } else if (!listed_.insert(value).second) {
            error(where(e), {}, u"day " + value + u" is listed more than once: keep one");
        }
    }

    void checkSource(const TXmlElement& e) {
        const U16* url = attribute(e, u"url");
        // A missing or blank url is only a warning. Otherwise the form check is given the
        // untrimmed value.
        if (!url || trimmedValue(*url).empty())
            warning(where(e), u"url",
                    u"the source has no url: add the address of the feed the item comes from");
        else
            checkUrl(where(e), u"url", u"the source url", *url);
    }

    void checkGuid(const TXmlElement& e) {
        const U16 value = textOfElement(&e);
        // Without an isPermaLink attribute, the guid counts as a permalink.
        bool permalink = true;
        if (const U16* isPermaLink = attribute(e, u"isPermaLink")) {
            const U16View v = trimmedValue(*isPermaLink);
            // An empty value is what the topic editor writes for a guid whose
            // kind was never set; readers take it as absent, so a permalink.
            if (v == u"false")
                permalink = false;
            else if (!v.empty() && v != u"true") {
                error(where(e), u"isPermaLink",
                      u"isPermaLink " + quoted(*isPermaLink) +
                          u" is neither \"true\" nor \"false\": write one of the two");
                // After a bad isPermaLink the guid is treated as no permalink, so its form draws
                // no second error.
                permalink = false;
            }
        }
        // An empty guid stops before registration, so empty guids are never reported as
        // duplicates.
        if (value.empty()) {
            error(where(e), {}, u"the guid is empty: give the item a guid, or remove the element");
            return;
        }
        if (permalink && urlForm(value) != UrlForm::Absolute)
            error(where(e), {},
                  u"the guid " + quoted(value) +
                      u" is taken as a permalink but is not an absolute URL: write the item's "
                      u"full address, or add isPermaLink=\"false\"");
        // guids_ keeps the first item for each value across the whole feed. Messages number items
        // from one, so a repeat of the guid at index 0 names "item 1".
        const auto [at, fresh] = guids_.emplace(value, item_);
        if (!fresh)
            error(where(e), {},
                  u"the guid " + quoted(value) + u" is also the guid of item " +
                      decimal(static_cast<unsigned long long>(at->second) + 1) +
                      u": give every item its own guid");
    }

    // Attribute checks.

    void checkUrlAttribute(const U16& element, const U16& attr, const U16& value) {
        // The label comes from holder_, so an enclosure's url reads "the enclosure url".
        checkUrl(element, attr, holder_ + u" " + attr, value);
    }

    void checkPort(const U16& element, const U16& attr, const U16& value) {
        const auto port = wholeNumber(value);
        // Ports from 1 to 65535 pass; 0 is refused.
        if (!port || *port < 1 || *port > 65535)
            error(element, attr,
                  u"the cloud's port " + quoted(value) +
                      u" is not a port number: write it like \"80\"");
    }

    void checkCloudProtocol(const U16& element, const U16& attr, const U16& value) {
        // Compared ignoring case, so "XML-RPC" passes.
        if (!equalsIgnoringCase(value, u"xml-rpc") && !equalsIgnoringCase(value, u"soap") &&
            !equalsIgnoringCase(value, u"http-post"))
            error(element, attr,
                  u"the cloud's protocol " + quoted(value) +
                      u" is unknown: write \"xml-rpc\", \"soap\" or \"http-post\"");
    }

    void checkByteCount(const U16& element, const U16& attr, const U16& value) {
        if (!wholeNumber(value))
            error(element, attr,
                  u"the enclosure length " + quoted(value) +
                      u" is not a number of bytes: write the file's size in bytes, 0 when "
                      u"unknown");
    }

    void checkMimeType(const U16& element, const U16& attr, const U16& value) {
        if (!isMimeType(value))
            error(element, attr,
                  u"the enclosure type " + quoted(value) +
                      u" is not a MIME type: write it like \"audio/mpeg\"");
    }

private:
    const TXmlDocument& doc_;
    const PodcastNetworkFacts* network_;
    U16 rssNamespace_;
    std::vector<FeedFinding> out_;
    // Stamped on every finding. run, checkChannel and checkItems switch it; Within does not save
    // or restore it.
    FeedScope scope_ = FeedScope::Document;
    // The item's index in the document-wide item list; -1 outside items.
    long item_ = -1;
    // The current item's headline, copied into each item finding.
    U16 headline_;
    // Each guid and the first item that has it.
    std::map<U16, long> guids_;
    // The parent being walked, as messages name it ("the channel"), and the
    // prefix of its children's element names in findings ("image ").
    U16 holder_;
    U16 path_;
    // Values its children listed so far (skipHours, skipDays).
    std::set<U16> listed_;

    // Walks one parent until the end of the scope.
    class Within {
    public:
        // Swaps in a new holder, a new path and an empty listed_ for one parent, and gives the
        // saved ones back when it goes out of scope. An enclosure inside an item, or hours inside
        // skipHours, thus never leak into the parent's messages or duplicate checks. It must be a
        // named local so that it lasts for the whole walk.
        Within(Checker& checker, U16 holder, U16 path)
            : checker_(checker), holder_(std::exchange(checker.holder_, std::move(holder))),
              path_(std::exchange(checker.path_, std::move(path))),
              listed_(std::exchange(checker.listed_, {})) {}
        ~Within() {
            checker_.holder_ = std::move(holder_);
            checker_.path_ = std::move(path_);
            checker_.listed_ = std::move(listed_);
        }
        Within(const Within&) = delete;
        Within& operator=(const Within&) = delete;

    private:
        Checker& checker_;
        U16 holder_;
        U16 path_;
        std::set<U16> listed_;
    };

    void add(FeedSeverity severity, U16 element, U16 attribute, U16 message) {
        FeedFinding f;
        f.severity = severity;
        f.scope = scope_;
        // Only item findings carry the item index and headline; others get -1 and an empty
        // headline.
        f.item = scope_ == FeedScope::Item ? item_ : -1;
        f.headline = scope_ == FeedScope::Item ? headline_ : U16();
        f.element = std::move(element);
        f.attribute = std::move(attribute);
        f.message = std::move(message);
        out_.push_back(std::move(f));
    }
    void error(U16 element, U16 attribute, U16 message) {
        add(FeedSeverity::Error, std::move(element), std::move(attribute), std::move(message));
    }
    void warning(U16 element, U16 attribute, U16 message) {
        add(FeedSeverity::Warning, std::move(element), std::move(attribute), std::move(message));
    }

    // A child's element in findings ("image url").
    U16 where(const TXmlElement& e) const { return path_ + e.nodeName(); }
    // A child as a message names it: "link" of the channel or an item, "the
    // image link" of a nested part.
    U16 label(const TXmlElement& e) const {
        // The channel and items have an empty path, so their children are named alone ("link"),
        // while nested parts read "the image link". where likewise gives "image url" under an
        // image.
        return path_.empty() ? e.nodeName() : holder_ + u" " + e.nodeName();
    }

    // Also false for an unprefixed element under a different default namespace, which survey then
    // treats as foreign.
    bool isRssElement(const TXmlElement& e) const {
        return e.nodeName().find(u':') == U16::npos && defaultNamespaceAt(e) == rssNamespace_;
    }

    // Reports children outside the parent's table and repeats of those that
    // may appear once.
    Children survey(const TXmlElement& parent, std::span<const ChildRule> rules) {
        // firsts has one null slot per rule; reported marks rules whose repeat was already
        // reported.
        Children children{rules, std::vector<const TXmlElement*>(rules.size()), {}};
        std::vector<bool> reported(rules.size());
        for (const TXmlNode* node = parent.firstChild().get(); node;
             node = node->nextSibling().get()) {
            const TXmlElement* e = asElementRaw(node);
            if (!e)
                continue;
            // Foreign elements are not looked into further; only an undeclared prefix on them is
            // reported.
            if (!isRssElement(*e)) {
                checkPrefix(*e);
                continue;
            }
            const U16& name = e->nodeName();
            const auto rule = std::find_if(rules.begin(), rules.end(),
                                           [&](const ChildRule& r) { return r.name == name; });
            if (rule == rules.end()) {
                error(where(*e), {},
                      quoted(name) + u" is not an RSS 2.0 element of " + holder_ +
                          u": remove it, or put it in a namespace of its own");
                continue;
            }
            const std::size_t at = static_cast<std::size_t>(rule - rules.begin());
            // The first occurrence becomes the rule's child. Repeats of a Once child raise one
            // error per rule however many there are, so three titles give one error.
            if (!children.firsts[at])
                children.firsts[at] = e;
            else if (rule->repeat == Repeat::Once && !reported[at]) {
                reported[at] = true;
                error(where(*e), {},
                      holder_ + u" has more than one " + quoted(name) + u": keep one");
            }
            // Every occurrence, repeats included, goes into all, so Each checks run on each copy.
            children.all.emplace_back(e, &*rule);
        }
        return children;
    }

    // The needed children first, in table order, then the others.
    void checkChildren(const Children& children) {
        // First rows: a missing needed child is reported and its check skipped. A Need::Text child
        // with blank text also counts as missing, even though it is present.
        for (std::size_t i = 0; i < children.rules.size(); ++i) {
            const ChildRule& rule = children.rules[i];
            if (rule.take != Take::First)
                continue;
            const TXmlElement* e = children.firsts[i];
            const bool missing = (rule.need == Need::Element && !e) ||
                                 (rule.need == Need::Text && textOfElement(e).empty());
            if (missing)
                error(path_ + U16(rule.name), {},
                      holder_ + u" has no " + U16(rule.name) + u": add " + U16(rule.what));
            else if (e && rule.check)
                (this->*rule.check)(*e);
        }
        // Then Each rows, over every occurrence in document order.
        for (const auto& [e, rule] : children.all)
            if (rule->take == Take::Each && rule->check)
                (this->*rule->check)(*e);
    }

    void checkAttributes(const TXmlElement& e, U16 holder, std::span<const AttributeRule> rules) {
        // The element name is taken with the outer path. Within keeps that path and changes only
        // the holder, so messages read "the enclosure has no url".
        const U16 element = where(e);
        const Within within(*this, std::move(holder), path_);
        for (const AttributeRule& rule : rules) {
            const U16 name(rule.name);
            const U16* v = attribute(e, name);
            const U16 value = v ? U16(trimmedValue(*v)) : U16();
            // Blank after trimming counts as missing, and checks receive the trimmed value.
            if (value.empty())
                error(element, name, holder_ + u" has no " + name + u": add " + U16(rule.what));
            else if (rule.check)
                (this->*rule.check)(element, name, value);
        }
    }

    // Readers that know namespaces reject the whole feed over an undeclared prefix.
    void checkPrefix(const TXmlElement& e) {
        const U16& name = e.nodeName();
        const std::size_t colon = name.find(u':');
        // Names without a colon, or starting with one, carry no prefix and are left alone.
        if (colon == U16::npos || colon == 0)
            return;
        const U16View prefix = U16View(name).substr(0, colon);
        if (!prefixDeclared(e, prefix))
            error(where(e), {},
                  u"the prefix " + quoted(prefix) + u" of " + quoted(name) +
                      u" is not declared: add xmlns:" + U16(prefix) +
                      u"=\"...\" with its namespace to the rss element");
    }

    // Errors for what is not an absolute URL; a warning for an http address
    // without a host, such as the "http://" a new feed starts with.
    void checkUrl(const U16& element, const U16& attr, const U16& label, const U16& value) {
        // urlForm picks the case; only NoHost is a warning.
        switch (urlForm(value)) {
        case UrlForm::Absolute:
            return;
        case UrlForm::NoHost:
            warning(element, attr,
                    label + u" " + quoted(value) +
                        u" names no site: write the full address, like \"http://example.com/\"");
            return;
        case UrlForm::Bad:
            error(element, attr,
                  label + u" " + quoted(value) +
                      u" is not an absolute URL: write the full address, like "
                      u"\"http://example.com/page.html\"");
            return;
        }
    }

    void checkSize(const TXmlElement& e, unsigned long long max, U16View direction) {
        const U16 value = textOfElement(&e);
        const auto n = wholeNumber(value);
        // Text that is not a whole number is an error quoting max as the example; max itself
        // passes, so a height of 400 is fine and 401 is not.
        if (!n)
            error(where(e), {},
                  label(e) + u" " + quoted(value) +
                      u" is not a whole number of pixels: write it like \"" + decimal(max) + u"\"");
        else if (*n > max)
            error(where(e), {},
                  label(e) + u" " + quoted(value) + u" is more than " + decimal(max) +
                      u" pixels: make the picture at most " + decimal(max) + u" pixels " +
                      U16(direction));
    }

    void checkItems(const TXmlElement& channel) {
        // getElementsByTagName returns every "item" element in the document, nested ones included,
        // which keeps the indices equal to PodcastChecker's.
        const TXmlNodeList items = doc_.getElementsByTagName(u"item");
        for (long n = 0; n < items.length(); ++n) {
            // Items outside the channel only get a warning. Channel items in another default
            // namespace are skipped without any finding.
            const TXmlElement* item = asElementRaw(items.item(n).get());
            if (!item)
                continue;
            scope_ = FeedScope::Item;
            item_ = n;
            headline_ = headlineOfItem(*item);
            // Only the channel's own items are read (and its namespace is
            // known there); any depth of stray nesting stays cheap.
            if (item->parentNode().get() != &channel)
                warning({}, {},
                        u"the item is outside the channel, where readers do not look: move it "
                        u"into the channel");
            else if (isRssElement(*item))
                checkItem(*item);
        }
        // Restored so that later findings are channel ones.
        scope_ = FeedScope::Channel;
    }

    // The item's "title", wherever it stands; empty without one. From the
    // title's own text pieces only: items may nest in one another to any
    // depth, and each one's headline must not read all those below it.
    static U16 headlineOfItem(const TXmlElement& item) {
        // Only the first "title" child is used.
        const TXmlElement* source = nullptr;
        for (const TXmlNode* node = item.firstChild().get(); node; node = node->nextSibling().get())
            if (const TXmlElement* e = asElementRaw(node); e && e->nodeName() == u"title") {
                source = e;
                break;
            }
        U16 text;
        // Joins the trimmed direct text and CDATA pieces of that title with spaces, ignoring
        // nested elements. It stops once past PlaceHeadlineLimit, so the last piece may overrun,
        // and findingPlace cuts it again.
        for (const TXmlNode* node = source ? source->firstChild().get() : nullptr; node;
             node = node->nextSibling().get()) {
            if (node->nodeType() != TEXT_NODE && node->nodeType() != CDATA_SECTION_NODE)
                continue;
            if (!text.empty())
                text += u' ';
            text += trimmedValue(node->nodeValue());
            if (text.size() > PlaceHeadlineLimit)
                break;
        }
        return text;
    }
};

// ---------------------------------------------------------------------------
// The vocabulary: one table per parent, one row per child.

// Short names for the tables.
using C = Checker;
// Short aliases so that the table rows fit on one line each.
constexpr Repeat Once = Repeat::Once;
constexpr Repeat Many = Repeat::Many;
constexpr Take First = Take::First;
constexpr Take Each = Take::Each;

// clang-format off
constexpr ChildRule RssChildren[] = {
    {u"channel",        Once, Each,  Need::Optional, nullptr, {}},
};

// Only title, link and description are needed. "item" has no check here because checkItems walks
// items after the channel, and the old "textinput" spelling warns before running the textInput
// checks.
constexpr ChildRule ChannelChildren[] = {
    {u"title",          Once, First, Need::Element,  &C::checkChannelTitle,       u"one"},
    {u"link",           Once, First, Need::Element,  &C::checkUrlText,            u"the address of its web site"},
    {u"description",    Once, First, Need::Element,  &C::checkChannelDescription, u"a sentence about what it offers"},
    {u"language",       Once, Each,  Need::Optional, &C::checkLanguage,           {}},
    {u"copyright",      Once, Each,  Need::Optional, nullptr,                     {}},
    {u"managingEditor", Once, Each,  Need::Optional, &C::checkPerson,             {}},
    {u"webMaster",      Once, Each,  Need::Optional, &C::checkPerson,             {}},
    {u"pubDate",        Once, Each,  Need::Optional, &C::checkDate,               {}},
    {u"lastBuildDate",  Once, Each,  Need::Optional, &C::checkDate,               {}},
    {u"category",       Many, Each,  Need::Optional, nullptr,                     {}},
    {u"generator",      Once, Each,  Need::Optional, nullptr,                     {}},
    {u"docs",           Once, Each,  Need::Optional, &C::checkUrlText,            {}},
    {u"cloud",          Once, Each,  Need::Optional, &C::checkCloud,              {}},
    {u"ttl",            Once, Each,  Need::Optional, &C::checkTtl,                {}},
    {u"image",          Once, Each,  Need::Optional, &C::checkImage,              {}},
    {u"rating",         Once, Each,  Need::Optional, nullptr,                     {}},
    {u"textInput",      Once, Each,  Need::Optional, &C::checkTextInput,          {}},
    {u"skipHours",      Once, Each,  Need::Optional, &C::checkSkipHours,          {}},
    {u"skipDays",       Once, Each,  Need::Optional, &C::checkSkipDays,           {}},
    {u"item",           Many, Each,  Need::Optional, nullptr,                     {}},
    {u"textinput",      Once, Each,  Need::Optional, &C::checkOldTextInput,       {}},
};

// Every part of an item is checked, each occurrence in document order.
constexpr ChildRule ItemChildren[] = {
    {u"title",          Once, Each,  Need::Optional, &C::checkMarkup,             {}},
    {u"link",           Once, Each,  Need::Optional, &C::checkUrlTextUnlessEmpty, {}},
    {u"description",    Once, Each,  Need::Optional, &C::checkRelativeAddresses,  {}},
    {u"author",         Once, Each,  Need::Optional, &C::checkPerson,             {}},
    {u"category",       Many, Each,  Need::Optional, nullptr,                     {}},
    {u"comments",       Once, Each,  Need::Optional, &C::checkUrlText,            {}},
    {u"enclosure",      Many, Each,  Need::Optional, &C::checkEnclosure,          {}},
    {u"guid",           Once, Each,  Need::Optional, &C::checkGuid,               {}},
    {u"pubDate",        Once, Each,  Need::Optional, &C::checkDate,               {}},
    {u"source",         Once, Each,  Need::Optional, &C::checkSource,             {}},
};

// All rows are First, so only the first copy of each part is checked; survey still reports the
// repeats.
constexpr ChildRule ImageChildren[] = {
    {u"url",            Once, First, Need::Text,     &C::checkImageUrl,           u"the address of the picture"},
    {u"title",          Once, First, Need::Text,     nullptr,                     u"a few words that describe the picture"},
    {u"link",           Once, First, Need::Text,     &C::checkUrlText,            u"the address of the site"},
    {u"width",          Once, First, Need::Optional, &C::checkImageWidth,         {}},
    {u"height",         Once, First, Need::Optional, &C::checkImageHeight,        {}},
    {u"description",    Once, First, Need::Optional, nullptr,                     {}},
};

// Every part is required and must hold text; only the link's form is checked.
constexpr ChildRule TextInputChildren[] = {
    {u"title",          Once, First, Need::Text,     nullptr,                     u"the caption of its Submit button"},
    {u"description",    Once, First, Need::Text,     nullptr,                     u"a sentence that explains the box"},
    {u"name",           Once, First, Need::Text,     nullptr,                     u"the name of the text field"},
    {u"link",           Once, First, Need::Text,     &C::checkUrlText,            u"the address that takes the text"},
};

// Each hour is checked, and listed_ catches duplicates within one skipHours.
constexpr ChildRule SkipHoursChildren[] = {
    {u"hour",           Many, Each,  Need::Optional, &C::checkHour,               {}},
};

constexpr ChildRule SkipDaysChildren[] = {
    {u"day",            Many, Each,  Need::Optional, &C::checkDay,                {}},
};

// All five attributes must be present and non-blank; only port and protocol have form checks.
constexpr AttributeRule CloudAttributes[] = {
    {u"domain",            nullptr,                 u"the host name of the cloud's server"},
    {u"port",              &C::checkPort,           u"the server's port number"},
    {u"path",              nullptr,                 u"the path of the server's procedure"},
    {u"registerProcedure", nullptr,                 u"the name of the procedure to call"},
    {u"protocol",          &C::checkCloudProtocol,  u"\"xml-rpc\", \"soap\" or \"http-post\""},
};

// All three are required, and each value has a form check.
constexpr AttributeRule EnclosureAttributes[] = {
    {u"url",               &C::checkUrlAttribute,   u"the address of the file"},
    {u"length",            &C::checkByteCount,      u"the file's size in bytes (0 when unknown)"},
    {u"type",              &C::checkMimeType,       u"the file's MIME type, like \"audio/mpeg\""},
};
// clang-format on

static_assert(neededChildrenTakeTheFirst(ChannelChildren) &&
              neededChildrenTakeTheFirst(ImageChildren) &&
              neededChildrenTakeTheFirst(TextInputChildren));

// ---------------------------------------------------------------------------
// The parents

void Checker::checkRss(const TXmlElement& rss) {
    // Findings on rss's own children read "rss channel" and the like, and messages name the holder
    // "rss".
    const Within within(*this, u"rss", u"rss ");
    // A version other than "2.0" only warns and the check goes on as RSS 2.0; a missing version is
    // an error.
    if (const U16* version = attribute(rss, u"version")) {
        if (trimmedValue(*version) != u"2.0")
            warning(u"rss", u"version",
                    u"the version is " + quoted(*version) +
                        u", not \"2.0\": the feed is checked as RSS 2.0");
    } else {
        error(u"rss", u"version", u"rss has no version: add version=\"2.0\"");
    }
    // survey reports unknown children of rss and any second channel; only the first channel is
    // checked.
    const TXmlElement* channel = survey(rss, RssChildren).first(u"channel");
    if (!channel) {
        error(u"rss", {}, u"rss has no channel: put the feed's elements in a \"channel\"");
        return;
    }
    // The channel's children are all checked before any item, and items are reached only through
    // checkItems.
    checkChannel(*channel);
    checkItems(*channel);
}

void Checker::checkChannel(const TXmlElement& channel) {
    // The scope is set before Within so the channel's findings are Channel ones; the path stays
    // empty.
    scope_ = FeedScope::Channel;
    const Within within(*this, u"the channel", {});
    checkChildren(survey(channel, ChannelChildren));
}

void Checker::checkItem(const TXmlElement& item) {
    const Within within(*this, u"the item", {});
    // A blank item gets only this warning, and none of its checks run.
    if (isAllBlank(item)) {
        warning({}, {}, u"the item is empty: fill it in or remove it");
        return;
    }
    const Children children = survey(item, ItemChildren);
    // A missing title and description together are an error; a missing guid only warns. Both come
    // before the children's own findings.
    if (!children.first(u"title") && !children.first(u"description"))
        error({}, {}, u"the item has neither title nor description: add at least one");
    if (!children.first(u"guid"))
        warning({}, {},
                u"the item has no guid: add one, so that readers can tell it from the others");
    checkChildren(children);
}

void Checker::checkImage(const TXmlElement& image) {
    const Within within(*this, u"the image", u"image ");
    const Children children = survey(image, ImageChildren);
    // survey still runs on a blank image, so unknown and repeated parts are reported, but needed
    // parts are demanded only of a non-blank image.
    if (!isAllBlank(image))
        checkChildren(children);
}

void Checker::checkTextInput(const TXmlElement& textInput) {
    const Within within(*this, u"the text input", u"textInput ");
    const Children children = survey(textInput, TextInputChildren);
    if (!isAllBlank(textInput))
        checkChildren(children);
}

void Checker::checkSkipHours(const TXmlElement& skipHours) {
    const Within within(*this, u"skipHours", u"skipHours ");
    checkChildren(survey(skipHours, SkipHoursChildren));
}

void Checker::checkSkipDays(const TXmlElement& skipDays) {
    const Within within(*this, u"skipDays", u"skipDays ");
    checkChildren(survey(skipDays, SkipDaysChildren));
}

void Checker::checkCloud(const TXmlElement& cloud) {
    // A blank cloud is skipped entirely, missing attributes included.
    if (!isAllBlank(cloud))
        checkAttributes(cloud, u"the cloud", CloudAttributes);
}

void Checker::checkEnclosure(const TXmlElement& enclosure) {
    // Enclosures are always checked, blank or not.
    checkAttributes(enclosure, u"the enclosure", EnclosureAttributes);
}

} // namespace

std::vector<FeedFinding> checkFeed(const TXmlDocument& doc, const PodcastNetworkFacts* network) {
    std::vector<FeedFinding> findings = Checker(doc, network).run();
    // The podcast rules come last: back into document order.
    const auto rank = [](const FeedFinding& f) {
        // Ranks by the FeedScope integer value, then by item index (-1 outside items). The stable
        // sort keeps each checker's order inside a rank, so an item's RSS findings precede its
        // podcast ones.
        return std::pair(static_cast<int>(f.scope), f.scope == FeedScope::Item ? f.item : -1);
    };
    std::stable_sort(findings.begin(), findings.end(),
                     [&](const FeedFinding& a, const FeedFinding& b) { return rank(a) < rank(b); });
    return findings;
}

bool hasFeedErrors(const std::vector<FeedFinding>& findings) {
    // Stops at the first error; an empty list has none.
    for (const FeedFinding& f : findings)
        if (f.severity == FeedSeverity::Error)
            return true;
    return false;
}

std::u16string findingPlace(const FeedFinding& finding) {
    U16 place;
    switch (finding.scope) {
    case FeedScope::Document:
        // In document scope the element, cut at 200, is the whole place, or "document" when there
        // is none.
        place = finding.element.empty() ? U16(u"document") : oneLine(finding.element, 200);
        break;
    case FeedScope::Channel:
        place = u"channel";
        break;
    case FeedScope::Item:
        // Items are shown from one with their shortened headline. Index 2 titled "Launch", with
        // element enclosure and attribute url, gives: item 3 "Launch" enclosure url.
        place = u"item " + decimal(static_cast<unsigned long long>(finding.item) + 1);
        if (const U16 headline = oneLine(finding.headline, PlaceHeadlineLimit); !headline.empty())
            place += u" \"" + headline + u"\"";
        break;
    }
    if (finding.scope != FeedScope::Document && !finding.element.empty())
        place += u" " + oneLine(finding.element, 200);
    if (!finding.attribute.empty())
        place += u" " + finding.attribute;
    return place;
}

const char* severityName(FeedSeverity severity) {
    // Any severity other than Error is named "warning".
    return severity == FeedSeverity::Error ? "error" : "warning";
}
