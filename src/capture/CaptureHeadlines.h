#pragma once
// The headlines of a captured page: plain functions from the decoded page
// text and the page's address to the topics the capture stores, in page
// order. Nothing here keeps state or touches widgets.
//
// The page is read as a browser reads it (capture/HtmlTokenizer.h): nothing
// inside script, style, noscript, template, textarea, title or a comment is
// a link or a headline, and character references are decoded. A link's
// address is its href resolved as a browser resolves it (capture/WebAddress.h)
// against the page's base: the first <base href> of the page, itself resolved
// against the page's address, else the page's address. Only http and https
// addresses are taken; each is stored in its full, percent-encoded form.
//
// A headline is the link's text: the text inside the anchor up to its </a>
// (or the next <a>, the end of the table cell it was left open in, or the
// end of the page), image alt text not included, a <br> or the edge of a
// block element counting as a space, every run of white space (the no-break
// space included) made one space, and spaces and invisible characters
// (zero-width spaces, joiners, soft hyphens) trimmed at both ends.
// Characters an XML document cannot hold are dropped. A headline with
// nothing left is blank.

#include <QList>
#include <QString>

struct TCapturedTopic {
    QString Headline;
    QString Link;
    QString Synopsis;

    bool operator==(const TCapturedTopic&) const = default;
};
using TCapturedTopics = QList<TCapturedTopic>;

// Basic mode: one topic for every web address the page's anchors lead to,
// in the order of the first anchor to each, except the page itself (its
// address with or without a fragment). Its headline is the text of the first
// anchor to that address whose text is not blank; an address whose anchors
// are all blank (an image alone, say) makes no topic. Topics carry no
// synopsis.
TCapturedTopics basicHeadlines(const QString& page, const QString& address);

// Advanced mode: one topic for every anchor that has each of the classes
// named in `headlineClass` (white space between several) among its own, as
// CSS matches classes: exactly and in their case. Its headline is the
// anchor's text, its link its href (the page's own address when the anchor
// has none; an anchor whose href leads to no web address, or whose text is
// blank, makes no topic), and its synopsis the contents of the first
// element with the classes of `synopsisClass` that starts after the anchor
// and before the next headline anchor, as written in the page (markup kept,
// white space at both ends trimmed), except that an href or src in it that
// leads to a web address is written as the full address; empty when there
// is none there. An empty headline class finds nothing.
TCapturedTopics advancedHeadlines(const QString& page, const QString& address,
                                  const QString& headlineClass, const QString& synopsisClass);
