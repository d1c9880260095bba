#pragma once
// The writer: the document as text, its bytes, and saving to a destination.
//
// What comes out is always well-formed XML 1.0 that reads back with the same
// text: characters XML 1.0 does not allow are left out; markup characters,
// controls and the characters the output encoding lacks are references (a
// CDATA section is split around such a character, and where its text holds
// "]]>"); every other character is written as itself, so a UTF-8 or UTF-16
// document holds no references for its letters. Line ends are the document's
// LineBreakMode (LF unless a loaded file used CR LF). Layout goes only where
// the reader drops it again: between markup, never beside character data and
// never inside xml:space="preserve". A loaded document gets the whitespace it
// had between markup back, and its start-and-end-tag pairs without content;
// nodes made since take the layout of the sibling before them, or their
// parent's one step further in.

#include "xml/XmlDom.h"

#include "remote/Remote.h"

#include <functional>
#include <string>
#include <string_view>

// For a document: the text of each child, one to a line, with a line break
// at the end when FormattedOutput is on. For another node: its own markup,
// an element being laid out as the root is.
std::u16string xmlText(const TXmlNode& node);

// The encoding a document's bytes are written in, which is how the file will
// be decoded when it is read again: UTF-16 (OutCharSet) when OutCharSet is
// UTF-16 and the declaration names UTF-16 or no encoding; ISO-8859-1 when it
// names ISO-8859-1; otherwise UTF-8. A declared set that iconv knows (see
// XmlCharset.h) is written in that set; this then gives ceUTF8.
TXmlCharEncoding outputEncoding(const TXmlDocument& document);

// Encodes text. ISO-8859-1 (and ceUnknown) throws EXmlConvertError on a
// character above U+00FF; the UTF-16 forms start with their byte order mark,
// UTF-8 only when signature is true.
std::string encodeXmlText(std::u16string_view text, TXmlCharEncoding encoding, bool signature);

// The bytes of a feed file: xmlText in the encoding its declaration names.
std::string xmlBytes(const TXmlDocument& document);

// The bytes of xmlBytes handed to sink piece by piece as they are made (in
// order; pieces of about 256 KB), so that a large document never has its
// whole text in memory at once. The sink must not throw.
void writeXmlBytes(const TXmlDocument& document, const std::function<void(std::string_view)>& sink);

// Stores localFile on an FTP server with storeByFtp (remote/Remote.h): true
// when stored. The store's messages are appended to errorList (when one is
// given).
bool putFileByFtp(const std::string& hostAndPath, const std::string& user,
                  const std::string& password, TXmlErrorList* errorList,
                  const std::string& localFile, const TFtpOptions& options = {});

// saveToSource of TXmlObjModel: a local path or "file://" name is replaced
// whole (replaceFileWhole, remote/Remote.h) and gives true; a target that
// cannot be written throws EXmlCreateFileError (naming the path) and keeps its
// old content. A destination holding "ftp://" gives the result of
// storeBytesByFtp for what follows its first six characters, whose messages
// go to errors (when given).
bool saveToSource(const TXmlDocument& document, const std::string& destination,
                  const std::string& userName, const std::string& password, TXmlErrorList* errors);
