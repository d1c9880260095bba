/*
 * Turns failures of guarded work into one line of text shown through Dialogs::showError.
 * runGuarded catches every exception, so none leaves the call. failureMessage picks the DOM code,
 * what() or a generic text, and withFullStop ends the message with a period.
 */
#include "app/ErrorGuard.h"

#include "app/AppMessages.h"
#include "app/Dialogs.h"
#include "xml/XmlTypes.h"

namespace {

// "Saved" becomes "Saved.", while "Saved." stays as it is.
QString withFullStop(QString text) {
    if (!text.endsWith(u'.'))
        text += u'.';
    return text;
}

} // namespace

QString failureMessage(const std::exception& error) {
    // DOM misuse carries a code and no text; give the user the code at least.
    if (auto dom = dynamic_cast<const TXmlDOMException*>(&error))
        return withFullStop(AppMessages::domError(dom->code()));
    QString text = QString::fromUtf8(error.what());
    if (text.isEmpty())
        text = AppMessages::unexpectedError();
    return withFullStop(text);
}

void runGuarded(Dialogs& dialogs, const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& error) {
        dialogs.showError(failureMessage(error));
    } catch (...) {
        // Exceptions not derived from std::exception carry no text, so the generic message is
        // shown.
        dialogs.showError(withFullStop(AppMessages::unexpectedError()));
    }
}
