#include "dialogs/about.h"

#include "common/shellhelpers.h"
#include "support/testsupport.h"

#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Shows a fresh box as the program does, without blocking the test.
struct ShownAbout {
    ShownAbout() {
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    RecordingShell shell;
    TAboutForm form;
};
} // namespace

TEST(About, ShowsItsTextsWhenShown) {
    ShownAbout about;
    EXPECT_EQ(about.form.lbVersion->text(), "Version 1.1");
    EXPECT_EQ(about.form.lbCPUSpeed->text(), "CPU speed:" + CPUSpeedText());
    EXPECT_EQ(about.form.Label12->text(), QString("Email: ") + KUBIQO_SUPPORT_MAIL);
    EXPECT_EQ(about.form.Label13->text(), "Website: " + WebSiteHost());
    EXPECT_EQ(about.form.Label3->text(), "Kubiqo");
    EXPECT_EQ(about.form.Label4->text(), "Kubiqo");
    EXPECT_EQ(about.form.Memo1->toPlainText().split('\n').size(), 4);
    EXPECT_TRUE(about.form.Memo1->isReadOnly());
    EXPECT_EQ(about.form.size(), QSize(332, 239));
    EXPECT_TRUE(about.form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(about.form.windowFlags() & Qt::WindowStaysOnTopHint);
    // The white title lies over the red one, 2 px right and 1 px down.
    EXPECT_EQ(about.form.Label4->pos() - about.form.Label3->pos(), QPoint(2, 1));
    // The links end before the processor speed that shares their row, whatever the system font.
    EXPECT_LT(about.form.Label12->geometry().right(), about.form.lbCPUSpeed->x());
    EXPECT_LT(about.form.Label13->geometry().right(), about.form.lbCPUSpeed->x());
}

TEST(About, CpuLabelWithoutASpeedReadsJustTheCaption) {
    // This machine may or may not report a speed; the label never has a blank after the colon.
    ShownAbout about;
    const QString speed = CPUSpeedText();
    EXPECT_EQ(about.form.lbCPUSpeed->text(), speed.isEmpty() ? QString("CPU speed:") : "CPU speed:" + speed);
}

TEST(About, WebSiteHostIsTheHostOfTheAddress) {
    EXPECT_FALSE(WebSiteHost().isEmpty());
    EXPECT_TRUE(QString(KUBIQO_WEBSITE_URL).contains("//" + WebSiteHost()));
    EXPECT_FALSE(WebSiteHost().contains('/'));
}

TEST(About, PressesOnTheBackgroundTitlePictureOrVersionClose) {
    for (const char* where : {"panel", "title", "shadow", "picture", "version"}) {
        ShownAbout about;
        TAboutForm& form = about.form;
        QWidget* target = QString(where) == "panel"     ? static_cast<QWidget*>(form.Panel1)
                          : QString(where) == "title"   ? form.Label4
                          : QString(where) == "shadow"  ? form.Label3
                          : QString(where) == "picture" ? form.Image1
                                                        : form.lbVersion;
        QTest::mouseClick(target, Qt::RightButton, {}, QPoint(3, 3));
        EXPECT_FALSE(form.isVisible()) << where;
    }
    ShownAbout about;
    QTest::mouseClick(about.form.Panel1, Qt::LeftButton, {}, QPoint(300, 100));
    EXPECT_FALSE(about.form.isVisible());
    EXPECT_TRUE(about.shell.opened.isEmpty());
}

TEST(About, LinksOpenAndLeaveTheBoxOpen) {
    ShownAbout about;
    QTest::mouseClick(about.form.Label12, Qt::LeftButton);
    EXPECT_TRUE(about.form.isVisible());
    QTest::mouseClick(about.form.Label13, Qt::LeftButton);
    EXPECT_TRUE(about.form.isVisible());
    EXPECT_EQ(about.shell.opened,
              (QStringList{QString("mailto:") + KUBIQO_SUPPORT_MAIL, KUBIQO_WEBSITE_URL}));
}

TEST(About, PressesOnTheSpeedOrTheNoticeDoNotClose) {
    ShownAbout about;
    QTest::mouseClick(about.form.lbCPUSpeed, Qt::LeftButton);
    QTest::mouseClick(about.form.Memo1->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(about.form.isVisible());
    EXPECT_TRUE(about.shell.opened.isEmpty());
}

TEST(About, AnyKeyCloses) {
    for (Qt::Key key : {Qt::Key_A, Qt::Key_Space, Qt::Key_Escape, Qt::Key_Return, Qt::Key_F1}) {
        ShownAbout about;
        about.form.activateWindow();
        QTest::keyClick(&about.form, key);
        EXPECT_FALSE(about.form.isVisible()) << key;
    }
    // Also when the notice has the focus and the key is one it has no use for.
    ShownAbout about;
    about.form.Memo1->setFocus();
    QTest::keyClick(about.form.Memo1, Qt::Key_X);
    EXPECT_FALSE(about.form.isVisible());
}

TEST(About, IconIsDrawn) {
    const QImage icon = KubiqoIcon(32).toImage();
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);     // transparent corner
    EXPECT_EQ(qAlpha(icon.pixel(12, 20)), 255); // the front face
}
