#include "dialogs/mycheckupdate.h"
#include "common/accesskeys.h"

#include "common/mymsgdlg.h"
#include "common/myregistry.h"
#include "common/rounding.h"
#include "common/shellhelpers.h"
#include "dialogs/updatereply.h"
#include "picture/kubiqoerror.h"
#include "platform/http.h"
#include "platform/prompts.h"
#include "platform/services.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>

namespace {
const char* const WebSiteURL = KUBIQO_WEBSITE_URL;
const char* const LastUpdateCheck = "Last update check";

double Today() {
    return std::floor(NowAsDays());
}

// The query waits in a local event loop where timers still fire, so a check can be asked for
// while another one runs.
bool checkRunning = false;

class RunningCheck {
  public:
    RunningCheck() { checkRunning = true; }
    ~RunningCheck() { checkRunning = false; }
    RunningCheck(const RunningCheck&) = delete;
    RunningCheck& operator=(const RunningCheck&) = delete;
};
} // namespace

bool TCheckUpdate::Running() {
    return checkRunning;
}

TCheckUpdate::TCheckUpdate(QWidget* owner) : QDialog(owner) {
    setWindowTitle("There is a new update");
    setFixedSize(382, 242);
    const int panelHeight = 41;

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setGeometry(0, 0, width(), height() - panelHeight);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(0, height() - panelHeight, width(), panelHeight);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);

    SpeedButton1 = new QPushButton("Download", Panel1);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setGeometry(224, 11, 65, 22);
    SpeedButton1->setAutoDefault(false);
    connect(SpeedButton1, &QPushButton::clicked, this, &TCheckUpdate::SpeedButton1Click);

    SpeedButton2 = new QPushButton("Close", Panel1);
    SpeedButton2->setObjectName("SpeedButton2");
    SpeedButton2->setGeometry(304, 11, 65, 22);
    SpeedButton2->setAutoDefault(false);
    connect(SpeedButton2, &QPushButton::clicked, this, &TCheckUpdate::SpeedButton2Click);
    GiveAccessKeys(this); // each button and field label its own underlined letter
}

bool TCheckUpdate::QueryServer() {
    HttpRequest request;
    request.url = UpdateQueryURL(MyRegistry->ReadString("Update", "Website", WebSiteURL), FProduct,
                                 FCurrentVersion, MyRegistry->ReadString("Main", "GUID", QString()));
    request.headers = {{"Accept", "text/html, */*"},
                       {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"}};
    request.timeoutMs = TimeoutMs;
    const HttpReply reply = httpClient().get(request);
    if (!reply.ok) return false;

    const QStringList lines = SplitReplyLines(reply.body);
    if (!IsValidUpdateReply(lines, FProduct)) return false;
    FLatestVersion = lines.at(1);
    FWebsite = lines.at(2);
    FDownloadURL = lines.at(3);
    StoreReply();

    Memo1->setPlainText(UpdateNotesLines(lines).join('\n'));
    return true;
}

// The reply's web site becomes the base of every later query, so only a web address may replace
// the one we have; the download address is checked when the button is pressed.
void TCheckUpdate::StoreReply() {
    if (IsWebAddress(FWebsite)) MyRegistry->WriteString("Update", "Website", FWebsite);
    MyRegistry->WriteString("Update", "DownloadURL", FDownloadURL);
    MyRegistry->WriteDate(LastUpdateCheck, Today());
}

// A missing or unreadable date counts as long ago, so the first automatic check is due.
bool TCheckUpdate::AutomaticCheckDue() {
    double previous = 0;
    bool known = false;
    try {
        previous = MyRegistry->ReadDate(LastUpdateCheck);
        known = std::isfinite(previous);
    } catch (const KubiqoError&) {
    }
    const double today = Today();
    MyRegistry->WriteDate(LastUpdateCheck, today);
    return !known || roundHalfEven(today - previous) >= AutomaticCheckIntervalDays;
}

bool TCheckUpdate::Check(bool Manual, const QString& Version, const QString& Product) {
    if (Running()) return false;
    const RunningCheck running;
    FCurrentVersion = Version;
    FProduct = Product;
    if (!Manual) {
        if (!AutomaticCheckDue()) return false;
        if (!ShowDialogText(AutoUpdateCheckText, nullptr)) return false;
    }
    if (!QueryServer()) return false;

    const bool newer = IsNewerVersion(FLatestVersion, FCurrentVersion);
    if (!Manual && !newer) return false;
    if (!newer) setWindowTitle("You still have the latest version");
    prompts().runModal(*this);
    return true;
}

void TCheckUpdate::SpeedButton1Click() {
    const QString address = MyRegistry->ReadString("Update", "DownloadURL", WebSiteURL);
    // Only web addresses go to the desktop; anything else from the server is never opened.
    if (IsWebAddress(address)) ShellOpen(address);
}

void TCheckUpdate::SpeedButton2Click() {
    close();
}
