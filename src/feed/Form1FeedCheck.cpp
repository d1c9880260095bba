// TForm1's feed check: the Check Publication command, and the check the
// publisher runs before anything is written to the target.
#include "app/Form1.h"

#include "app/Dialogs.h"
#include "feed/FeedAtomLinks.h"
#include "feed/FeedCheck.h"
#include "feed/FeedMessages.h"
#include "feed/PodcastProbe.h"

#include <QAction>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>

#include <cstdio>
#include <optional>

namespace {

QString qText(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// The feed document as it stands, the one the publisher writes out under
// fileName with the feed address given (when one is).
std::vector<FeedFinding> findingsOf(const TXmlObjModel& model, const QString& fileName,
                                    const QString& address,
                                    const PodcastNetworkFacts* network = nullptr) {
    const TXmlDocumentPtr& doc = model.document();
    if (!doc)
        return checkFeed(*TXmlDocument::create());
    std::vector<FeedFinding> findings = checkFeed(*doc, network);
    if (std::optional<FeedFinding> selfLink = selfLinkFinding(doc, fileName, address))
        findings.push_back(std::move(*selfLink));
    return findings;
}

} // namespace

void TForm1::wireFeedCheck() {
    connectGuarded(MPCheck, &QAction::triggered, &TForm1::MPCheckClick);
}

void TForm1::MPCheckClick() {
    // Check Publication asks the servers of a podcast's artwork and
    // enclosures too; the check before publishing stays off the network.
    const TXmlDocumentPtr& doc = XMLObject.document();
    std::optional<PodcastNetworkFacts> facts;
    if (doc && isPodcastFeed(*doc)) {
        THttpClient client;
        facts = probePodcastAddresses(podcastAddressesOf(*doc), client);
    }
    const std::vector<FeedFinding> findings =
        findingsOf(XMLObject, FileNameField->text(), FeedAddressField->text().trimmed(),
                   facts ? &*facts : nullptr);
    if (findings.empty()) {
        dialogs().showMessage(FeedMessages::noProblemsFound());
        return;
    }
    showFindings(findings);
}

bool TForm1::publicationCheckAllows() {
    const std::vector<FeedFinding> findings =
        findingsOf(XMLObject, FileNameField->text(), FeedAddressField->text().trimmed());
    const bool errors = hasFeedErrors(findings);
    if (UnattendedRun) {
        // Nobody is there to ask: the run's log gets the findings, in the
        // form quillo-xml check-feed prints them.
        for (const FeedFinding& f : findings) {
            const QString line = FeedFilePath + QStringLiteral(": ") +
                                 QLatin1String(severityName(f.severity)) + QStringLiteral(": ") +
                                 qText(findingPlace(f)) + QStringLiteral(": ") + qText(f.message) +
                                 u'\n';
            std::fputs(line.toUtf8().constData(), stderr);
        }
        std::fflush(stderr);
        return !errors;
    }
    if (!errors)
        return true;
    showFindings(findings);
    return dialogs().askYesNo(FeedMessages::checkTitle(), FeedMessages::publishAnyway());
}

void TForm1::showFindings(const std::vector<FeedFinding>& findings) {
    QList<FindingRow> rows;
    rows.reserve(static_cast<qsizetype>(findings.size()));
    for (const FeedFinding& f : findings)
        rows.append(
            {QLatin1String(severityName(f.severity)), qText(findingPlace(f)), qText(f.message)});
    const std::optional<int> chosen = dialogs().chooseFinding(FeedMessages::checkTitle(), rows);
    if (!chosen || *chosen < 0 || static_cast<std::size_t>(*chosen) >= findings.size())
        return;
    if (const FeedFinding& f = findings[static_cast<std::size_t>(*chosen)];
        f.scope == FeedScope::Item)
        goToTopic(f.item);
}

void TForm1::goToTopic(long ordinal) {
    // While a topic is being edited the tree is hidden and the editor keeps
    // the page: nothing else is selected under it.
    if (!InViewMode)
        return;
    QTreeWidgetItem* channel = channelNode();
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; channel && i < channel->childCount() && !node; ++i)
        if (nodeData(channel->child(i)) == ordinal)
            node = channel->child(i);
    if (!node)
        return;
    // A page change as the user makes it, with its follow-up.
    if (Page->currentWidget() != TopicsPage)
        Page->setCurrentWidget(TopicsPage);
    selectNode(node);
    QListBox->scrollToItem(node);
    QListBox->setFocus(Qt::OtherFocusReason);
}
