/*
 * Holds the user-visible message templates of selector capture as string_view constants, together
 * with fill(), which builds a text from one of them. A template marks its arguments with %s and a
 * literal percent sign with %%. fill puts a in place of the first %s and b in place of the second.
 * Some templates wrap another message: a selector error can be filled into kAt and the result into
 * kInField.
 */
#pragma once
// Every message text of selector capture, once. A "%s" is filled by fill().

#include <string>
#include <string_view>

namespace selmsg {

// Selector syntax. TSelectorError adds where in the selector it stopped.
inline constexpr std::string_view kEmpty = "The selector is empty";
// The limit is passed as text, since fill takes only string_views.
inline constexpr std::string_view kTooLong = "The selector is longer than %s characters";
inline constexpr std::string_view kExpected = "A selector was expected";
inline constexpr std::string_view kUnexpected = "Unexpected \"%s\"";
inline constexpr std::string_view kUnclosedString = "A quoted value is not closed";
inline constexpr std::string_view kUnclosedAttribute =
    "An attribute selector is not closed with \"]\"";
inline constexpr std::string_view kUnclosedParenthesis = "\"(\" is not closed with \")\"";
inline constexpr std::string_view kBadAttribute = "An attribute name was expected";
inline constexpr std::string_view kBadAttributeValue =
    "An attribute value (a name or a quoted text) was expected";
inline constexpr std::string_view kUnknownPseudo = "Unknown or unsupported pseudo-class \":%s\"";
inline constexpr std::string_view kPseudoElement =
    "Pseudo-elements such as \"::%s\" stand for no element of the page";
inline constexpr std::string_view kBadNth = "\"%s\" is not of the form an+b";
inline constexpr std::string_view kNamespace = "Namespace prefixes (\"|\") are not supported";
inline constexpr std::string_view kNotArgument =
    "\":not()\" takes simple selectors, without combinators";
inline constexpr std::string_view kTooDeep = "\":not()\" is nested more than %s deep";
inline constexpr std::string_view kTooManyParts =
    "The selector chains more than %s elements with combinators";
// Takes the message and the position, e.g. fill(kAt, "A selector was expected", "7") gives "A
// selector was expected at character 7".
inline constexpr std::string_view kAt = "%s at character %s";

// Capture settings. The field name comes first.
inline constexpr std::string_view kInField = "%s selector: %s";
inline constexpr std::string_view kBadZone =
    "Time zone \"%s\" is not understood (use an offset like +02:00, or UTC, GMT, EST...)";
// The field list is written with %% so that fill leaves single percent signs: the text ends "...
// %A %z %Z %%)" after filling.
inline constexpr std::string_view kBadDateFormat =
    "Date format \"%s\" holds an unknown field (use %%Y %%y %%m %%d %%e %%H %%I %%M %%S %%p %%b "
    "%%B %%a %%A %%z %%Z %%%%)";

// Storing and previewing stories.
inline constexpr std::string_view kNoChannel = "The feed has no channel to add topics to";
// Takes the total first and the number shown second: fill(kPreviewCount, "120", "50") gives "120
// stories (the first 50 shown)".
inline constexpr std::string_view kPreviewCount = "%s stories (the first %s shown)";
inline constexpr std::string_view kPreviewCountAll = "%s stories";
inline constexpr std::string_view kNoPage = "The page is not loaded: %s";
inline constexpr std::string_view kFoundNothing = "The %s selector found nothing";
inline constexpr std::string_view kNoSuggestion = "No list of stories was found on the page";
// An unattended run that finds no story says which selector found nothing.
inline constexpr std::string_view kRunFoundNothing = "Selector capture of %s gave no stories: %s.";

// b defaults to empty, so a two-argument template filled with only a loses its second %s.
inline std::string fill(std::string_view text, std::string_view a, std::string_view b = {}) {
    std::string out;
    int used = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // used < 2 stops after the second argument; a third %s matches neither branch and is
        // copied as "%" followed by "s".
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && used < 2) {
            out += used++ == 0 ? a : b;
            ++i;
        } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace selmsg
