// The window on a desktop: under a real window manager it opens maximised, Tab walks the controls
// in the order they are seen, a focused bar shows its focus, and the form names are whole.
// The program runs on an X server and window manager of its own (Xvfb and openbox), started before
// the application object, so no other test's windows share them.
#include "app/mainbox.h"
#include "common/accesskeys.h"
#include "support/formfixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

bool listingTests() {
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    return cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--gtest_list_tests");
}

pid_t spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

// An X server with a window manager, for as long as the program runs.
class OwnDesktop {
  public:
    OwnDesktop() {
        if (listingTests()) return;
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return;
        server = spawn({"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-screen", "0", "1600x1000x24",
                        "-nolisten", "tcp"});
        close(pipeEnds[1]);
        std::string number;
        char c = 0;
        while (server && read(pipeEnds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeEnds[0]);
        if (number.empty()) {
            problem = "Xvfb did not start";
            return;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
        // The manager announces itself on the root window once it manages windows; on a busy
        // machine that can take several seconds. One that quits on its way up is started again.
        std::string exits;
        for (int attempt = 0; attempt < 3 && !ready; ++attempt) {
            manager = spawn({"openbox", "--sm-disable"});
            for (int i = 0; manager && i < 600 && !ready; ++i) {
                ready = managing();
                int status = 0;
                if (!ready && waitpid(manager, &status, WNOHANG) == manager) {
                    exits += " (openbox quit with status " + std::to_string(status) + ")";
                    manager = 0;
                    break;
                }
                if (!ready) usleep(50000);
            }
            if (!ready && manager > 0) {
                kill(manager, SIGTERM);
                waitpid(manager, nullptr, 0);
                manager = 0;
            }
        }
        if (!ready) problem = "openbox did not start managing display :" + number + exits;
    }
    ~OwnDesktop() {
        for (pid_t pid : {manager, server})
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
    }
    OwnDesktop(const OwnDesktop&) = delete;
    OwnDesktop& operator=(const OwnDesktop&) = delete;
    bool ready = false;
    std::string problem;

  private:
    static bool managing() {
        const pid_t pid = spawn({"sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window"});
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    pid_t server = 0, manager = 0;
};

OwnDesktop desktop;

QAction* boxMenuItem(const TForm1& form, const QString& text) {
    for (QAction* menu : form.menuBar()->actions())
        if (menu->menu() && WithoutAccessKey(menu->text()) == "Box")
            for (QAction* item : menu->menu()->actions())
                if (WithoutAccessKey(item->text()) == text) return item;
    return nullptr;
}

} // namespace

class DesktopTest : public FormTest {
  protected:
    void SetUp() override {
        // Without an X server and window manager of its own (scripts/install-deps installs both)
        // there is nothing to test here; say why rather than fail on the machine's account.
        if (!desktop.ready) GTEST_SKIP() << desktop.problem;
        FormTest::SetUp();
    }
    // Shows the window and waits until the window manager has placed it and given it the focus.
    void showAndSettle() {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), 5000));
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get(), 3000));
        // A manager that drops the maximised state does so within a few hundred milliseconds.
        QTest::qWait(1200);
    }
    bool fillsTheScreen() const {
        const QRect available = form->screen()->availableGeometry();
        return form->frameGeometry().width() >= available.width() - 2 &&
               form->frameGeometry().height() >= available.height() - 2;
    }
};

TEST_F(DesktopTest, OpensMaximisedEveryTimeAndStaysSoWhenSmallIsChosen) {
    for (int start = 0; start < 10; ++start) {
        SCOPED_TRACE(start);
        if (start > 0) {
            form.reset();
            form = std::make_unique<TForm1>();
        }
        showAndSettle();
        EXPECT_TRUE(form->isMaximized());
        EXPECT_TRUE(fillsTheScreen())
            << form->frameGeometry().width() << "x" << form->frameGeometry().height();
    }
    QAction* small = boxMenuItem(*form, "Small");
    ASSERT_NE(small, nullptr);
    small->trigger();
    QTest::qWait(800);
    EXPECT_EQ(form->model().sizeClass(), 0);
    EXPECT_TRUE(form->isMaximized());
    EXPECT_TRUE(fillsTheScreen());
}

TEST_F(DesktopTest, TabFollowsTheColumnDownThenTheStripUnderTheView) {
    showAndSettle();
    const QWidget* column = form->findChild<QScrollArea*>()->widget();
    const QWidget* strip = seEye()->parentWidget();
    // Every control a user can tab to in the column and the strip.
    std::vector<QWidget*> stops;
    for (QWidget* widget : form->findChildren<QWidget*>())
        if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() && widget->isVisible() &&
            widget->isEnabled() && (column->isAncestorOf(widget) || strip->isAncestorOf(widget)))
            stops.push_back(widget);
    ASSERT_GT(stops.size(), 10u);

    // Start before the first control of the column: the form list at the top of the Box group.
    QComboBox* formList = form->findChild<QComboBox*>("cbBoxForm");
    formList->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return formList->hasFocus(); }, 2000));
    std::vector<QWidget*> visited{formList};
    for (size_t i = 1; i < stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    // In the column: each stop is below the one before, or beside it on the same line.
    const auto place = [&](const QWidget* widget, const QWidget* in) {
        return widget->mapTo(in, widget->rect().center());
    };
    bool inStrip = false;
    for (size_t i = 0; i < visited.size(); ++i) {
        SCOPED_TRACE(visited[i]->objectName().toStdString() + " " + visited[i]->metaObject()->className());
        ASSERT_TRUE(std::find(stops.begin(), stops.end(), visited[i]) != stops.end())
            << "left column and strip";
        const bool here = strip->isAncestorOf(visited[i]);
        EXPECT_FALSE(inStrip && !here) << "back in the column after the strip";
        if (i > 0 && here == strip->isAncestorOf(visited[i - 1])) {
            const QWidget* area = here ? strip : column;
            const QPoint a = place(visited[i - 1], area), b = place(visited[i], area);
            const bool sameLine = std::abs(a.y() - b.y()) < visited[i]->height() / 2 + 2;
            EXPECT_TRUE(sameLine ? b.x() > a.x() : b.y() > a.y())
                << "from (" << a.x() << "," << a.y() << ") to (" << b.x() << "," << b.y() << ")";
        }
        inStrip = inStrip || here;
    }
    QStringList missed;
    for (QWidget* stop : stops)
        if (std::find(visited.begin(), visited.end(), stop) == visited.end())
            missed << stop->objectName() + " " + stop->metaObject()->className();
    EXPECT_EQ(std::set<QWidget*>(visited.begin(), visited.end()).size(), stops.size())
        << "each once; not reached: " << missed.join(", ").toStdString();
    // The project buttons come before the result's, Export after Write.
    const auto at = [&](const char* name) {
        return std::find(visited.begin(), visited.end(), form->findChild<QWidget*>(name)) - visited.begin();
    };
    EXPECT_LT(at("sbNewProject"), at("sbOpenProject"));
    EXPECT_LT(at("sbSaveProject"), at("sbSettings"));
    EXPECT_LT(at("sbWrite"), at("sbExport"));
    EXPECT_EQ(visited.back(), tbTurn());
}

TEST_F(DesktopTest, AFocusedBarShowsItsFocus) {
    showAndSettle();
    for (QScrollBar* bar : {tbBreed(), tbDepth(), tbTurn()}) {
        SCOPED_TRACE(bar->objectName().toStdString());
        sbWrite()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sbWrite()->hasFocus(); }, 2000));
        const QImage unfocused = bar->grab().toImage();
        bar->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->hasFocus(); }, 2000));
        const QImage focused = bar->grab().toImage();
        ASSERT_EQ(focused.size(), unfocused.size());
        // The mark runs round the bar: its edge pixels change on every side.
        const int w = focused.width(), h = focused.height();
        EXPECT_NE(focused.pixel(w / 3, 1), unfocused.pixel(w / 3, 1));
        EXPECT_NE(focused.pixel(w / 3, h - 2), unfocused.pixel(w / 3, h - 2));
        EXPECT_NE(focused.pixel(1, h / 2), unfocused.pixel(1, h / 2));
    }
}

TEST_F(DesktopTest, FormNamesShowWholeAtTheSmallestWindow) {
    showAndSettle();
    form->setWindowState(Qt::WindowNoState);
    form->resize(form->minimumSize());
    QTest::qWait(500);
    QComboBox* formList = form->findChild<QComboBox*>("cbBoxForm");
    ASSERT_EQ(formList->count(), ViewModel::FormCount);
    for (int i = 0; i < formList->count(); ++i) {
        SCOPED_TRACE(formList->itemText(i).toStdString());
        formList->setCurrentIndex(i);
        // The text the closed list draws: the style elides what does not fit in its text field.
        QStyleOptionComboBox option;
        option.initFrom(formList);
        option.editable = false;
        const QRect field = formList->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                              QStyle::SC_ComboBoxEditField, formList);
        EXPECT_LE(formList->fontMetrics().horizontalAdvance(formList->itemText(i)), field.width());
        // And the list itself is not cut by the column.
        const QWidget* viewport = form->findChild<QScrollArea*>()->viewport();
        EXPECT_LE(formList->mapTo(viewport, QPoint(formList->width(), 0)).x(), viewport->width());
    }
}

namespace {

// Every item of a menu and of its submenus: one key each, none twice in one menu.
void expectKeysOfMenu(const QList<QAction*>& items, const QString& where, int& checked) {
    SCOPED_TRACE(where.toStdString());
    QString keys;
    for (QAction* item : items) {
        if (item->isSeparator()) continue;
        SCOPED_TRACE(item->text().toStdString());
        EXPECT_EQ(AccessKeyMarks(item->text()), 1);
        const QChar key = AccessKeyOf(item->text());
        EXPECT_FALSE(keys.contains(key)) << "used twice in " << where.toStdString();
        keys += key;
        ++checked;
        if (item->menu()) expectKeysOfMenu(item->menu()->actions(), WithoutAccessKey(item->text()), checked);
    }
}

QAction* itemNamed(QMenu* menu, const QString& plain) {
    for (QAction* item : menu->actions())
        if (WithoutAccessKey(item->text()) == plain) return item;
    return nullptr;
}
} // namespace

TEST_F(DesktopTest, EveryMenuItemAndButtonHasOneAccessKeyNoneTwice) {
    // A recent project whose name holds a '&' shows it, not an underline.
    const QString project = temp.filePath("R&D box.kbq");
    ASSERT_TRUE(form->WriteProject(project));
    ASSERT_TRUE(form->openProjectFile(project));
    QMenu* recent = form->findChild<QMenu*>("RecentProjects1");
    ASSERT_NE(recent, nullptr);
    ASSERT_FALSE(recent->actions().isEmpty());
    EXPECT_EQ(WithoutAccessKey(recent->actions().first()->text()), "1 R&D box.kbq");

    int checked = 0;
    expectKeysOfMenu(form->menuBar()->actions(), "menu bar", checked);
    EXPECT_GT(checked, 40) << "the walk reached the items of every menu";

    // The window's buttons, ticked groups and field labels: Alt and the letter, as the menu titles.
    QString keys;
    for (QAction* title : form->menuBar()->actions())
        keys += AccessKeyOf(title->text());
    QStringList texts;
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>())
        if (button->window() == form.get() && !button->text().isEmpty()) texts << button->text();
    for (QLabel* label : form->findChildren<QLabel*>())
        if (label->window() == form.get() && label->buddy()) texts << label->text();
    EXPECT_GE(texts.size(), 12) << texts.join(", ").toStdString();
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(AccessKeyMarks(text), 1);
        EXPECT_FALSE(keys.contains(AccessKeyOf(text))) << "used twice in the window";
        keys += AccessKeyOf(text);
    }
}

// Alt and a menu's letter opens it; the item's letter then runs the item, as a user types them.
TEST_F(DesktopTest, AccessKeysOpenMenusAndRunTheirItems) {
    showAndSettle();
    QApplication::setActiveWindow(form.get());
    const auto menuTitled = [&](const QString& plain) -> QAction* {
        for (QAction* title : form->menuBar()->actions())
            if (WithoutAccessKey(title->text()) == plain) return title;
        return nullptr;
    };
    // Opens a menu and runs an item by their keys; false when the menu did not open.
    const auto typeKeys = [&](const QString& menuTitle, const QString& itemText) {
        QAction* title = menuTitled(menuTitle);
        if (!title || !title->menu()) return false;
        QAction* item = itemNamed(title->menu(), itemText);
        if (!item) return false;
        QTest::keyClick(form.get(), AccessKeyOf(title->text()).toLower().toLatin1(), Qt::AltModifier);
        if (!QTest::qWaitFor([&] { return QApplication::activePopupWidget() == title->menu(); }, 3000))
            return false;
        QTest::keyClick(title->menu(), AccessKeyOf(item->text()).toLower().toLatin1());
        return QTest::qWaitFor([&] { return !title->menu()->isVisible(); }, 3000);
    };

    ASSERT_TRUE(typeKeys("Box", "View angles..."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts->modalTitles.contains("View angles"); }, 3000));

    ASSERT_TRUE(typeKeys("Help", "About"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts->modalTitles.size() == 2; }, 3000));
    EXPECT_NE(prompts->modalTitles.last(), "View angles");

    const int form3 = (ViewModel::StartupForm + 5) % ViewModel::FormCount;
    ASSERT_TRUE(typeKeys("Box", ViewModel::forms()[size_t(form3)].Name));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->model().formIndex() == form3; }, 3000));

    prompts->saveAnswers.push_back(QString()); // the dialog is cancelled
    ASSERT_TRUE(typeKeys("Files", "Save project as..."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return prompts->saveRequests.size() == 1; }, 3000));

    // Alt and the Angle's letter goes to the box, where digits are typed.
    QLabel* angle = nullptr;
    for (QLabel* label : form->findChildren<QLabel*>())
        if (label->buddy() == seEye()) angle = label;
    ASSERT_NE(angle, nullptr);
    QTest::keyClick(form.get(), AccessKeyOf(angle->text()).toLower().toLatin1(), Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seEye()->hasFocus(); }, 3000));
    QTest::keyClick(seEye(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(seEye(), "45");
    EXPECT_EQ(seEye()->value(), 45);
    EXPECT_EQ(form->model().eyeAngle(), 45);
}

TEST_F(DesktopTest, TheWindowShowsTheProgramsIcon) {
    showAndSettle();
    const QIcon icon = form->windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 64}) {
        SCOPED_TRACE(size);
        const QImage picture = icon.pixmap(size, size).toImage();
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.width(), size);
        // The cube's top face, light blue as in data/kubiqo.svg, with the transparent corners.
        EXPECT_TRUE(ColorNear(picture.pixel(size / 2, size / 4), qRgb(0x7f, 0xc4, 0xe8), 12));
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    }
    EXPECT_GE(icon.availableSizes().size(), 5);
}
