// The Help menu's commands.
#include "common/accesskeys.h"
#include "common/myregistry.h"
#include "common/shellhelpers.h"
#include "dialogs/about.h"
#include "platform/shell.h"
#include "project/projectfile.h"
#include "scene/glbmp.h"
#include "support/formfixture.h"
#include "support/httptestserver.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

using HelpTest = FormTest;

TEST_F(HelpTest, MailAndWebSiteOpenTheirAddresses) {
    form->Emailsupport1Click();
    form->Website1Click();
    EXPECT_EQ(shell->opened,
              (QStringList{"mailto:" KUBIQO_SUPPORT_MAIL "?subject=Kubiqo 1.1", KUBIQO_WEBSITE_URL}));
    EXPECT_EQ(WithoutAccessKey(Website1()->text()), "Website: " + QUrl(KUBIQO_WEBSITE_URL).host());
}

TEST_F(HelpTest, HelpPageInAFolderWithBlanksOpensAsOneFile) {
    const QString folder = temp.filePath("My Programs/Kubiqo");
    QDir().mkpath(folder + "/Help");
    writeFile(folder + "/Help/Default.htm", "<html></html>");
    const QString page = HelpPagePath(folder);
    EXPECT_EQ(page, folder + "/Help/Default.htm");
    const QUrl url = urlForShellTarget(page);
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.toLocalFile(), page) << "the path is passed whole, not split at the blank";
    form->Contents1Click();
    ASSERT_EQ(shell->opened.size(), 1);
    EXPECT_TRUE(shell->opened.first().endsWith("Help/Default.htm"));
}

TEST_F(HelpTest, AboutRunsTheAboutBox) {
    bool sawAbout = false;
    prompts->modalAnswers.push_back([&](QDialog& dialog) {
        sawAbout = qobject_cast<TAboutForm*>(&dialog) != nullptr;
        return int(QDialog::Accepted);
    });
    form->About1Click();
    EXPECT_TRUE(sawAbout);
}

TEST_F(HelpTest, AutomaticCheckIsStoredAndRunsOnceOnTheTimer) {
    EXPECT_FALSE(Checkupdateautomatically1()->isChecked());
    EXPECT_FALSE(TimerUpdate()->isActive());
    Checkupdateautomatically1()->trigger();
    EXPECT_TRUE(Checkupdateautomatically1()->isChecked());
    EXPECT_TRUE(MyRegistry->ReadBool("Preference", "Automatic update check", false));
    EXPECT_TRUE(TimerUpdate()->isActive());
    EXPECT_EQ(TimerUpdate()->interval(), 5000);

    // Checked a day ago: the tick runs the automatic check, which waits 30 days and asks nothing.
    MyRegistry->WriteDate("Last update check", NowAsDays() - 1);
    form->TimerUpdateTimer();
    EXPECT_FALSE(TimerUpdate()->isActive()) << "once";
    EXPECT_TRUE(prompts->modalTitles.isEmpty());

    // The stored choice is read at the next start.
    form.reset();
    MyRegistry.reset();
    form = std::make_unique<TForm1>();
    EXPECT_TRUE(Checkupdateautomatically1()->isChecked());
    EXPECT_TRUE(TimerUpdate()->isActive());
    Checkupdateautomatically1()->trigger();
    EXPECT_FALSE(MyRegistry->ReadBool("Preference", "Automatic update check", true));
    form->TimerUpdateTimer();
    EXPECT_TRUE(prompts->modalTitles.isEmpty()) << "switched off: no check";
}

TEST_F(HelpTest, ATickDuringAManualCheckStartsNoSecondCheck) {
    HttpTestServer server;
    server.setReply(200, "Kubiqo\r\n1.1\r\n" + server.baseUrl().toUtf8() + "\r\nhttp://dl.example/k.zip\r\n");
    server.setReplyDelay(700);
    MyRegistry->WriteString("Update", "Website", server.baseUrl());
    MyRegistry->WriteBool("Dialogs", "AutoUpdateCheck", true);    // the notice is not asked again
    MyRegistry->WriteDate("Last update check", NowAsDays() - 40); // an automatic check is due

    // Automatic checks on, and the timer ticks often while the manual check waits for its reply.
    Checkupdateautomatically1()->trigger();
    TimerUpdate()->setInterval(50);
    TimerUpdate()->start();
    int ticks = 0;
    QObject::connect(TimerUpdate(), &QTimer::timeout, form.get(), [&] { ++ticks; });
    form->Checkupdate1Click();

    EXPECT_GE(ticks, 3) << "the timer ticked during the wait";
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_EQ(prompts->modalTitles, QStringList{"You still have the latest version"});
    EXPECT_TRUE(TimerUpdate()->isActive()) << "the next tick tries again";

    // It does: the manual check has just stored today's date, so the automatic one is not due.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !TimerUpdate()->isActive(); }, 2000));
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_EQ(prompts->modalTitles.size(), 1);
}

TEST_F(HelpTest, ThePageShowsTheStudioLookWithPicturesThatShipBesideIt) {
    // The page as the build copies and installs it: the help folder of the sources.
    const QString folder = QDir::cleanPath(QStringLiteral(KUBIQO_TEST_DATA "/../../help"));
    const QString page = QString::fromUtf8(readFile(folder + "/Default.htm"));
    ASSERT_FALSE(page.isEmpty());
    QStringList pictures;
    for (const auto& match : QRegularExpression(R"re(<img src="([^"]+)")re").globalMatch(page))
        pictures << match.captured(1);
    for (const char* name : {"look-plain.png", "look-start.png", "look-book.png", "look-cd.png"})
        EXPECT_TRUE(pictures.contains(name)) << name;
    for (const QString& name : pictures) {
        SCOPED_TRACE(name.toStdString());
        QImageReader reader(folder + "/" + name);
        EXPECT_EQ(reader.format(), "png");
        const QSize size = reader.size();
        EXPECT_TRUE(size.width() >= 320 && size.height() >= 240) << size.width() << "x" << size.height();
    }
    // Every link within the page leads somewhere on it.
    QSet<QString> ids;
    for (const auto& match : QRegularExpression(R"re( id="([^"]+)")re").globalMatch(page))
        ids << match.captured(1);
    for (const auto& match : QRegularExpression(R"re(href="#([^"]+)")re").globalMatch(page))
        EXPECT_TRUE(ids.contains(match.captured(1))) << match.captured(1).toStdString();
    for (const char* text :
         {"Floor shadow", "Reflection", "Studio light", "Studio...", "Fit to photos", "--shadow",
          "--reflection", "--light", "--light-from", "--shadow-strength", "--shadow-softness",
          "--reflection-strength", "--fit", "--frame MARGIN", "Fit the box", "Save as..."})
        EXPECT_TRUE(page.contains(text)) << text;
}

// Without a browser or mail program the desktop opens nothing: each command says what it could not
// open, the help page with its path so the user can open it by hand.
TEST_F(HelpTest, WhatTheDesktopCannotOpenIsNamedInAMessage) {
    shell->answer = false;
    QAction* const items[] = {Contents1(), Emailsupport1(), Website1()};
    const QString named[] = {HelpPagePath(QCoreApplication::applicationDirPath()), KUBIQO_SUPPORT_MAIL,
                             KUBIQO_WEBSITE_URL};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(items[i]->text().toStdString());
        prompts->messages.clear();
        items[i]->trigger();
        ASSERT_EQ(prompts->messages.size(), 1);
        EXPECT_TRUE(prompts->messages.first().contains(named[i])) << prompts->messages.first().toStdString();
    }
    shell->answer = true;
    prompts->messages.clear();
    for (QAction* item : items)
        item->trigger();
    EXPECT_TRUE(prompts->messages.isEmpty()) << "nothing to say when the desktop opened them";
}

namespace {
// The sample project as `cmake --install` lays it out under a prefix of its own, made once for all
// the tests of this program.
class InstalledSample {
  public:
    InstalledSample() {
        QProcess install;
        install.start(QStringLiteral(KUBIQO_CMAKE),
                      {"--install", KUBIQO_BUILD_DIR, "--prefix", prefix.path(), "--component", "sample"});
        ok = install.waitForFinished(60000) && install.exitStatus() == QProcess::NormalExit &&
             install.exitCode() == 0;
        output = install.readAll();
    }
    QString folder() const { return prefix.filePath("share/Tarvel/Kubiqo/Sample"); }
    QString project() const { return folder() + "/Book of boxes.kbq"; }
    QTemporaryDir prefix;
    bool ok = false;
    QByteArray output;
};

const InstalledSample& installedSample() {
    static const InstalledSample sample;
    return sample;
}

// Points the desktop's data folders somewhere for the life of a test, with the names the program
// gives itself (its data folder is Tarvel/Kubiqo in them).
class DataFolders {
  public:
    explicit DataFolders(const QString& dataDirs)
        : oldDirs(qgetenv("XDG_DATA_DIRS")), oldHome(qgetenv("XDG_DATA_HOME")),
          oldOrganization(QCoreApplication::organizationName()) {
        qputenv("XDG_DATA_DIRS", dataDirs.toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        QCoreApplication::setOrganizationName("Tarvel");
    }
    ~DataFolders() {
        qputenv("XDG_DATA_DIRS", oldDirs);
        qputenv("XDG_DATA_HOME", oldHome);
        QCoreApplication::setOrganizationName(oldOrganization);
    }
    DataFolders(const DataFolders&) = delete;
    DataFolders& operator=(const DataFolders&) = delete;

  private:
    QByteArray oldDirs, oldHome;
    QString oldOrganization;
    QTemporaryDir home;
};
} // namespace

TEST_F(HelpTest, TheSampleIsInstalledAndFoundBesideOrBelowTheProgramsPrefix) {
    const InstalledSample& sample = installedSample();
    ASSERT_TRUE(sample.ok) << sample.output.toStdString();
    for (const char* name : {"Book of boxes.kbq", "front.jpg", "spine.jpg", "pages.jpg", "LICENSE"})
        EXPECT_TRUE(QFileInfo(sample.folder() + "/" + name).isFile()) << name;

    const DataFolders nowhere(temp.filePath("no-data"));
    // An installed program: bin/ beside share/.
    EXPECT_EQ(SampleProjectPath(sample.prefix.filePath("bin")), sample.project());
    // A program whose own folder has none, in a prefix without one: nothing.
    EXPECT_EQ(SampleProjectPath(temp.filePath("elsewhere/bin")), QString());
    // A build: the sample copied beside the program.
    QDir().mkpath(temp.filePath("build/Sample"));
    writeFile(temp.filePath("build/Sample/Book of boxes.kbq"), "x");
    EXPECT_EQ(SampleProjectPath(temp.filePath("build")), temp.filePath("build/Sample/Book of boxes.kbq"));
}

// An installed program keeps Output/ and Projects/ in the user's data folder, even where it could
// write beside itself (run by root, or installed in a prefix of one's own); a build keeps them
// beside the program.
TEST_F(HelpTest, AnInstalledProgramNeverWritesIntoItsOwnFolder) {
    const InstalledSample& sample = installedSample();
    ASSERT_TRUE(sample.ok) << sample.output.toStdString();
    const DataFolders data(temp.filePath("no-data"));
    const QString bin = sample.prefix.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QFileInfo(bin).isWritable());
    EXPECT_TRUE(IsInstalledProgram(bin));
    TForm1::setProgramFolder(bin);
    const QString installed = TForm1::ExeFolder();
    EXPECT_FALSE(installed.startsWith(QDir::toNativeSeparators(sample.prefix.path())))
        << installed.toStdString();
    EXPECT_TRUE(installed.startsWith(
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))))
        << installed.toStdString();

    const QString build = temp.filePath("build");
    ASSERT_TRUE(QDir().mkpath(build));
    EXPECT_FALSE(IsInstalledProgram(build));
    TForm1::setProgramFolder(build);
    EXPECT_EQ(TForm1::ExeFolder(), QDir::toNativeSeparators(build + '/'));
    TForm1::setProgramFolder(programFolder.path());
}

// The sample opens as a new project: a change and Save ask where to save, starting in the projects
// folder, and the installed files stay as they were.
TEST_F(HelpTest, SavingTheSampleAsksWhereAndNeverWritesTheInstalledFiles) {
    const InstalledSample& sample = installedSample();
    ASSERT_TRUE(sample.ok) << sample.output.toStdString();
    const DataFolders installed(sample.prefix.filePath("share"));
    const QByteArray before = readFile(sample.project());
    Control<QAction>(*form, "OpenSample1")->trigger();
    ASSERT_TRUE(prompts->messages.isEmpty()) << prompts->messages.join('\n').toStdString();
    EXPECT_FALSE(form->viewChangedSinceSaved()) << "nothing to save until something changes";
    tbBreed()->setValue(tbBreed()->value() + 5);

    const QString mine = temp.filePath("my book.kbq");
    const QString projects = form->projectFolder();
    prompts->saveAnswers.push_back(mine);
    Control<QAction>(*form, "Saveproject1")->trigger();
    ASSERT_EQ(prompts->saveRequests.size(), 1);
    EXPECT_EQ(prompts->saveRequests[0].initialFolder, projects);
    EXPECT_NE(QFileInfo(prompts->saveRequests[0].initialFolder).canonicalFilePath(),
              QFileInfo(sample.folder()).canonicalFilePath());
    EXPECT_EQ(readFile(sample.project()), before);
    EXPECT_EQ(form->projectFile(), mine);
    // The copy keeps the sample's photos where they are installed.
    EXPECT_EQ(QFileInfo(DecodeProject(readFile(mine)).FrontImageFile).canonicalFilePath(),
              QFileInfo(sample.folder() + "/front.jpg").canonicalFilePath());
    // The next opening of the sample is the sample again.
    tbBreed()->setValue(tbBreed()->value() + 3);
    prompts->saveChoiceAnswers.push_back(SaveChoice::Discard);
    Control<QAction>(*form, "OpenSample1")->trigger();
    EXPECT_EQ(readFile(sample.project()), before);
    EXPECT_EQ(form->model().fieldWidth(), DecodeProject(before).FieldWidth);
}

// Help > Open sample project: the desktop's data folders lead to it, and it opens as any project,
// after the question about the changes to the one open.
TEST_F(HelpTest, OpenSampleProjectOpensTheInstalledBookWithItsPhotos) {
    const InstalledSample& sample = installedSample();
    ASSERT_TRUE(sample.ok) << sample.output.toStdString();
    const DataFolders installed(sample.prefix.filePath("share"));
    QAction* open = Control<QAction>(*form, "OpenSample1");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(WithoutAccessKey(open->text()), "Open sample project");

    showView(400, 400);
    tbBreed()->setValue(tbBreed()->value() + 7);
    ASSERT_TRUE(form->viewChangedSinceSaved());
    prompts->saveChoiceAnswers.push_back(SaveChoice::Cancel);
    open->trigger();
    EXPECT_EQ(prompts->saveQuestions.size(), 1) << "the changes are asked about first";
    EXPECT_TRUE(form->projectFile().isEmpty()) << "Cancel keeps the project open";

    prompts->saveChoiceAnswers.push_back(SaveChoice::Discard);
    open->trigger();
    EXPECT_EQ(prompts->saveQuestions.size(), 2);
    EXPECT_TRUE(prompts->messages.isEmpty()) << prompts->messages.join('\n').toStdString();
    // A new project based on the sample: no file of its own yet.
    EXPECT_TRUE(form->projectFile().isEmpty());
    EXPECT_TRUE(lbProject()->text().isEmpty());
    EXPECT_EQ(form->model().form().Name, "Hard cover book");
    EXPECT_FALSE(form->viewChangedSinceSaved());
    const char* photos[] = {"front.jpg", "spine.jpg", "pages.jpg"};
    const QSize sizes[] = {{624, 856}, {144, 856}, {624, 144}};
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(photos[slot]);
        EXPECT_EQ(QFileInfo(form->photoPath(slot)).canonicalFilePath(),
                  QFileInfo(sample.folder() + "/" + photos[slot]).canonicalFilePath());
        EXPECT_EQ(QSize(form->texture(slot).Width, form->texture(slot).Height), sizes[slot]);
    }
    // The cover's dark blue, in the thumbnail and on the box's front in the view.
    const QImage thumb = form->thumbnail(0);
    EXPECT_TRUE(ColorNear(thumb.pixel(thumb.width() * 15 / 100, thumb.height() / 2), qRgb(26, 52, 100), 24));
    ASSERT_TRUE(FaceSeen(*form, {0, 0, form->model().halfThick()}, {0, 0, 1}));
    QTest::qWait(200);
    const QImage shot = frame();
    const QPointF onCover =
        ProjectedPixel(*form, {-0.7f * form->model().halfWidth(), 0, form->model().halfThick()}, shot.size());
    EXPECT_TRUE(ColorNear(shot.pixel(onCover.toPoint()), qRgb(26, 52, 100), 40))
        << std::hex << shot.pixel(onCover.toPoint());
}
