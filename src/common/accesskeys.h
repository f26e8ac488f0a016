#pragma once
// Access keys: the underlined letter of a menu title, a menu item, a button or the label of a
// field, typed with Alt (or alone inside an open menu). A text marks its key with a '&' before
// it; "&&" shows one '&'. The texts stay as written: only the marks are added.
#include <QChar>
#include <QString>
#include <QStringList>

class QMenu;
class QMenuBar;
class QWidget;

// The access key of a text, in upper case, or a null QChar when it has none.
QChar AccessKeyOf(const QString& text);
// The text as it reads on the screen: the marks removed, "&&" shown as one '&'.
QString WithoutAccessKey(const QString& text);
// A text to be shown as it is (a file name): each '&' doubled.
QString EscapeAccessKeys(const QString& text);

// Gives each text without an access key one of its own letters or digits that no other text of
// the list has and that taken does not hold: a word's first letter where it can, else another.
// Keys the texts already have are kept. When the letters do not go round, a text stays without.
QStringList WithAccessKeys(const QStringList& texts, const QString& taken = QString());

// The same for the titles of a menu bar, and for the items of a menu and of all its submenus, each
// menu on its own.
void GiveAccessKeys(QMenuBar* bar);
void GiveAccessKeys(QMenu* menu);
// The same for the buttons of a window or dialog, its groups that are ticked on and off and its
// labels that name a field (those with a buddy), all together; a main window's menu titles keep their keys
// and are not used again.
void GiveAccessKeys(QWidget* window, const QString& taken = QString());
