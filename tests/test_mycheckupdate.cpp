/*
 * Runs TCheckUpdate against a local test server and checks the request line, the dialog shown, and
 * the values left in the store. The fixture points the stored Website at that server and stops the
 * clock, so a call to Check leads from MyRegistry to the server and back into MyRegistry. Modal
 * dialogs are answered from a queue in prompts, and addresses opened on the desktop are recorded
 * in shell. Replies, answers and stored values have to be in place before Check is called.
 */
#include "common/accesskeys.h"
#include "dialogs/mycheckupdate.h"

#include "common/myregistry.h"
#include "common/shellhelpers.h"
#include "picture/kubiqoerror.h"
#include "support/httptestserver.h"
#include "support/testsupport.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {
const QString Guid = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";
// 14:30 gives the clock a day fraction of about 0.604, so a test notices when that fraction
// reaches a stored date or the count of elapsed days.
const QDateTime Now(QDate(2024, 3, 15), QTime(14, 30));

class CheckUpdateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MyRegistry = std::make_unique<TMyRegistry>("\\Software\\Tarvel\\Kubiqo\\");
        MyRegistry->WriteString("Main", "GUID", Guid);
        MyRegistry->WriteString("Update", "Website", server.baseUrl());
        setClockForTesting([] { return Now; });
    }
    // The clock hook and MyRegistry are global and would carry over into the next test. They are
    // reset while the members below still exist, so the temporary store outlives the object that
    // uses it.
    void TearDown() override {
        setClockForTesting(nullptr);
        MyRegistry.reset();
    }

    static double today() { return std::floor(DateTimeToDays(Now)); }
    static QString storedDownloadURL() { return MyRegistry->ReadString("Update", "DownloadURL", "(none)"); }
    // ReadDate reports a missing date by throwing KubiqoError, so the exception stands for no. A
    // value of the wrong kind throws too and counts as not stored.
    static bool hasStoredDate() {
        try {
            MyRegistry->ReadDate("Last update check");
            return true;
        } catch (const KubiqoError&) {
            return false;
        }
    }
    // Answers the next modal dialog after noting what it showed.
    void recordNextDialog() {
        // The cast is unchecked, so the next modal dialog has to be a TCheckUpdate. Where the
        // notice of automatic mode comes first, its answer must be queued ahead of this one.
        prompts.modalAnswers.push_back([this](QDialog& dialog) {
            shownNotes = static_cast<TCheckUpdate&>(dialog).Memo1->toPlainText();
            return int(QDialog::Rejected);
        });
    }
    // A newer version whose web site is this server again, so that later queries come back here.
    QByteArray newerReplyHere() const {
        // A successful check stores the third line as the new Website, so with a foreign address
        // there a second query would miss this server and its request count.
        return "Kubiqo\r\n1.2\r\n" + server.baseUrl().toUtf8() + "\r\nhttp://dl.example/k.zip\r\nNotes.\r\n";
    }
    bool check(bool manual, const QString& version = "1.1") {
        TCheckUpdate dialog;
        dialog.TimeoutMs = 400;
        return dialog.Check(manual, version, "Kubiqo");
    }

    TempStore store;
    ScriptedPrompts prompts;
    RecordingShell shell;
    HttpTestServer server;
    QString shownNotes;
};

// Product, version, web site and download address take one line each, then come the notes. The
// product in capitals still matches Kubiqo, and the blank lines at the end are cut off while the
// one between the notes stays.
const QByteArray NewerReply = "KUBIQO\r\n1.2\r\nhttp://www.new.example\r\nhttp://dl.example/kubiqo.zip\r\n"
                              "Faster rendering.\r\n\r\nNew shape forms.\r\n\r\n\r\n";
} // namespace

TEST_F(CheckUpdateTest, ANewerVersionShowsTheNotesAndStoresTheReply) {
    server.setReply(200, NewerReply);
    recordNextDialog();
    EXPECT_TRUE(check(true));

    EXPECT_EQ(server.lastRequestLine().toStdString(),
              ("GET /Kubiqo/UpdateInfo.php?currentversion=1.1&id=" + Guid + " HTTP/1.1").toStdString());
    EXPECT_EQ(server.lastHeader("Accept"), QByteArray("text/html, */*"));
    EXPECT_EQ(server.lastHeader("User-Agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
    EXPECT_EQ(prompts.modalTitles, QStringList{"There is a new update"});
    EXPECT_EQ(shownNotes, "Version 1.2\n\nFaster rendering.\n\nNew shape forms.");
    EXPECT_EQ(MyRegistry->ReadString("Update", "Website", ""), "http://www.new.example");
    EXPECT_EQ(storedDownloadURL(), "http://dl.example/kubiqo.zip");
    EXPECT_EQ(MyRegistry->ReadDate("Last update check"), today());
}

TEST_F(CheckUpdateTest, TheSameVersionSaysSoInTheCaption) {
    // Bare line feeds are accepted as well as CR LF. A manual check returns true although nothing
    // is newer: the result follows the dialog being shown, not the version.
    server.setReply(200, "Kubiqo\n1.1\nhttp://www.kubiqo.example\nhttp://dl.example/k.zip\nNothing new.");
    recordNextDialog();
    EXPECT_TRUE(check(true));
    EXPECT_EQ(prompts.modalTitles, QStringList{"You still have the latest version"});
    EXPECT_EQ(shownNotes, "Version 1.1\n\nNothing new.");
}

TEST_F(CheckUpdateTest, ABaseAddressEndingInASlashIsUsedAsItStands) {
    MyRegistry->WriteString("Update", "Website", server.baseUrl() + "/");
    server.setReply(200, NewerReply);
    check(true);
    EXPECT_TRUE(server.lastRequestLine().startsWith("GET //Kubiqo/UpdateInfo.php?"));
}

TEST_F(CheckUpdateTest, FailedQueriesShowNothingAndChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(HttpTestServer&)> script;
    };
    // The 302 carries a valid body and a target on the same server, so a followed redirect would
    // show up as a second request. The three-line reply lacks the download address. The last one
    // has enough lines, but a zero stands for the final o of the product name.
    const Case cases[] = {
        {"404", [](HttpTestServer& s) { s.setReply(404, NewerReply); }},
        {"302",
         [](HttpTestServer& s) {
             s.setReply(302, NewerReply, {{"Location", s.baseUrl().toUtf8() + "/x"}});
         }},
        {"closed at once", [](HttpTestServer& s) { s.setBehaviour(HttpTestServer::Behaviour::CloseAtOnce); }},
        {"never answers", [](HttpTestServer& s) { s.setBehaviour(HttpTestServer::Behaviour::NeverAnswer); }},
        {"three lines",
         [](HttpTestServer& s) { s.setReply(200, "Kubiqo\r\n1.2\r\nhttp://www.new.example\r\n"); }},
        {"other product",
         [](HttpTestServer& s) { s.setReply(200, "Kubiq0\n1.2\nhttp://w.example\nhttp://d\n"); }},
    };
    for (const Case& c : cases) {
        HttpTestServer failing;
        c.script(failing);
        MyRegistry->WriteString("Update", "Website", failing.baseUrl());
        EXPECT_FALSE(check(true)) << c.name;
        // Comparing with std::string compares characters, where two char pointers would compare
        // addresses. A connection closed at once delivers no request to count; the other cases
        // deliver one.
        EXPECT_EQ(failing.requests.size(), c.name == std::string("closed at once") ? 0 : 1) << c.name;
        EXPECT_TRUE(prompts.modalTitles.isEmpty()) << c.name;
        EXPECT_EQ(MyRegistry->ReadString("Update", "Website", ""), failing.baseUrl()) << c.name;
        EXPECT_EQ(storedDownloadURL(), "(none)") << c.name;
        EXPECT_FALSE(hasStoredDate()) << c.name;
    }

    QTcpServer probe; // a port nobody listens on
    probe.listen(QHostAddress::LocalHost, 0);
    // The system picked a free port for the 0 above. Its number must be read before close, since a
    // closed QTcpServer reports port 0.
    const QString refused = QString("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    MyRegistry->WriteString("Update", "Website", refused);
    EXPECT_FALSE(check(true));
    EXPECT_TRUE(prompts.modalTitles.isEmpty());
    EXPECT_FALSE(hasStoredDate());
}

TEST_F(CheckUpdateTest, AReplyWithoutAWebSiteKeepsTheStoredBaseAddress) {
    for (const char* site : {"", "file:///etc", "ftp://x.example"}) {
        server.setReply(200, "Kubiqo\r\n1.2\r\n" + QByteArray(site) + "\r\nnot an address\r\n");
        MyRegistry->WriteString("Update", "Website", server.baseUrl());
        EXPECT_TRUE(check(true)) << site;
        EXPECT_EQ(MyRegistry->ReadString("Update", "Website", ""), server.baseUrl()) << site;
        EXPECT_EQ(storedDownloadURL(), "not an address") << site;
    }
}

TEST_F(CheckUpdateTest, AutomaticModeWaitsThirtyDays) {
    server.setReply(200, newerReplyHere());
    MyRegistry->WriteBool("Dialogs", "AutoUpdateCheck", true); // notice already confirmed for good
    struct Case {
        double daysAgo;
        bool due;
    };
    // The results fit a difference taken from the start of today and rounded to whole days: 29.4
    // gives 29 and waits, 29.5 gives 30 and is due. With 14:30 counted in, 29 days would become
    // 29.6 and round to 30. A date three days ahead gives -3 and waits.
    for (const Case& c : {Case{0, false}, Case{29, false}, Case{29.4, false}, Case{29.5, true},
                          Case{30, true}, Case{400, true}, Case{-3, false}}) {
        MyRegistry->WriteDate("Last update check", today() - c.daysAgo);
        const int requestsBefore = server.requests.size();
        EXPECT_EQ(check(false), c.due) << c.daysAgo;
        EXPECT_EQ(server.requests.size() - requestsBefore, c.due ? 1 : 0) << c.daysAgo;
        // The attempt is remembered whatever came of it.
        EXPECT_EQ(MyRegistry->ReadDate("Last update check"), today()) << c.daysAgo;
    }
    EXPECT_EQ(prompts.modalTitles.size(), 3);
}

TEST_F(CheckUpdateTest, AutomaticModeTreatsAMissingOrDamagedDateAsLongAgo) {
    server.setReply(200, newerReplyHere());
    MyRegistry->WriteBool("Dialogs", "AutoUpdateCheck", true);
    EXPECT_TRUE(check(false));
    EXPECT_EQ(server.requests.size(), 1);

    // Text where the date should be: the store refuses to read it.
    MyRegistry->WriteString("", "Last update check", "not a date");
    EXPECT_TRUE(check(false));
    EXPECT_EQ(server.requests.size(), 2);

    // A NaN is a well-formed double, so reading it raises no error. Comparisons with NaN are
    // false, so a bare test for thirty days or more would put the check off.
    MyRegistry->WriteDate("Last update check", std::nan(""));
    EXPECT_TRUE(check(false));
    EXPECT_EQ(server.requests.size(), 3);
    EXPECT_EQ(MyRegistry->ReadDate("Last update check"), today());
}

TEST_F(CheckUpdateTest, AutomaticModeAsksFirstAndStaysSilentWithoutNews) {
    // Notice cancelled: no query.
    prompts.modalAnswers.push_back([](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_FALSE(check(false));
    EXPECT_TRUE(server.requests.isEmpty());
    ASSERT_EQ(prompts.modalTitles.size(), 1);
    const QString noticeTitle = prompts.modalTitles.first();

    // Notice confirmed: query, and a newer version is shown.
    MyRegistry->WriteDate("Last update check", today() - 31);
    server.setReply(200, newerReplyHere());
    // Answers are used in order: this one accepts the notice, the next records the update dialog.
    prompts.modalAnswers.push_back([](QDialog&) { return int(QDialog::Accepted); });
    recordNextDialog();
    EXPECT_TRUE(check(false));
    EXPECT_EQ(server.requests.size(), 1);
    // The first title is from the cancelled call. Confirming without ticking the box stores no
    // lasting consent, so the notice comes up again in the next due call.
    EXPECT_EQ(prompts.modalTitles, (QStringList{noticeTitle, noticeTitle, "There is a new update"}));

    // Nothing newer: silent.
    MyRegistry->WriteDate("Last update check", today() - 31);
    server.setReply(200, "Kubiqo\r\n1.1\r\nhttp://www.kubiqo.example\r\nhttp://d.example\r\n");
    prompts.modalAnswers.push_back([](QDialog&) { return int(QDialog::Accepted); });
    EXPECT_FALSE(check(false));
    EXPECT_EQ(server.requests.size(), 2);
    EXPECT_EQ(prompts.modalTitles.size(), 4);
}

TEST_F(CheckUpdateTest, DownloadOpensOnlyWebAddresses) {
    TCheckUpdate dialog;
    QTest::mouseClick(dialog.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(shell.opened, QStringList{KUBIQO_WEBSITE_URL});

    for (const char* address : {"ftp://x", "file:///usr/bin/xterm", "calc.exe", ""}) {
        MyRegistry->WriteString("Update", "DownloadURL", address);
        dialog.SpeedButton1Click();
    }
    EXPECT_EQ(shell.opened.size(), 1);

    MyRegistry->WriteString("Update", "DownloadURL", "HTTPS://dl.example/kubiqo.zip");
    dialog.SpeedButton1Click();
    EXPECT_EQ(shell.opened.last(), "HTTPS://dl.example/kubiqo.zip");
}

TEST_F(CheckUpdateTest, TheButtonsWorkWhileTheDialogIsShown) {
    server.setReply(200, NewerReply);
    // This function stands in for the modal loop, so it has to show the dialog itself before
    // clicking. The address expected below comes from the reply, which must therefore be stored
    // before the dialog opens.
    prompts.modalAnswers.push_back([this](QDialog& dialog) {
        auto& update = static_cast<TCheckUpdate&>(dialog);
        dialog.show();
        QTest::mouseClick(update.SpeedButton1, Qt::LeftButton);
        EXPECT_EQ(shell.opened, QStringList{"http://dl.example/kubiqo.zip"});
        EXPECT_TRUE(dialog.isVisible()); // Download leaves it open
        QTest::mouseClick(update.SpeedButton2, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        return dialog.result();
    });
    EXPECT_TRUE(check(true));
}

// The memo's 201 pixels and the panel's 41 fill the height of 242.
TEST(CheckUpdateLayout, MatchesTheDesign) {
    TCheckUpdate dialog;
    EXPECT_EQ(dialog.windowTitle(), "There is a new update");
    EXPECT_EQ(dialog.size(), QSize(382, 242));
    EXPECT_EQ(dialog.Panel1->geometry(), QRect(0, 201, 382, 41));
    EXPECT_EQ(dialog.Memo1->geometry(), QRect(0, 0, 382, 201));
    EXPECT_TRUE(dialog.Memo1->isReadOnly());
    EXPECT_EQ(dialog.SpeedButton1->geometry(), QRect(224, 11, 65, 22));
    EXPECT_EQ(dialog.SpeedButton2->geometry(), QRect(304, 11, 65, 22));
    EXPECT_EQ(WithoutAccessKey(dialog.SpeedButton1->text()), "Download");
    EXPECT_EQ(WithoutAccessKey(dialog.SpeedButton2->text()), "Close");
}
