/*
 * Shows the program's modal prompts with Qt's own dialogs. The two file dialogs get their starting
 * point from startPath() and their filters from qtFilterFrom(), and return a path with native
 * separators. Messages and questions share ask(), which builds the box and returns the button
 * pressed. A cancelled prompt comes back as an empty string, no colour, Cancel or false, so
 * callers have to check for these.
 */
#include "platform/prompts.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

// Turns name|patterns pairs into Qt's form: "Pictures|*.png;*.jpg|All (*.*)|*.*" becomes "Pictures
// (*.png *.jpg);;All (*.*)". Patterns already in a name are replaced by those of the pair, and a
// last name without patterns is dropped.
QString qtFilterFrom(const QString& pipeFilter) {
    const QStringList parts = pipeFilter.split('|');
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        QString name = parts[i];
        // Qt reads the patterns from the parentheses of the name; add them when the name has none.
        if (!name.contains('('))
            name += " (" + patterns + ")";
        else
            name = name.left(name.indexOf('(')) + "(" + patterns + ")";
        entries << name;
    }
    return entries.join(";;");
}

namespace {
// An absolute file name wins over the initial folder, a relative one is placed inside it, and
// without a name the dialog starts in the folder.
QString startPath(const FileDialogRequest& request) {
    if (!request.fileName.isEmpty()) {
        QFileInfo info(request.fileName);
        if (info.isAbsolute()) return request.fileName;
        return QDir(request.initialFolder).filePath(request.fileName);
    }
    return request.initialFolder;
}
} // namespace

QString QtPrompts::openFile(QWidget* parent, const FileDialogRequest& request) {
    QFileDialog dialog(parent, request.title, startPath(request), qtFilterFrom(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
}

QString QtPrompts::saveFile(QWidget* parent, const FileDialogRequest& request) {
    QFileDialog dialog(parent, request.title, startPath(request), qtFilterFrom(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Lets the user type a name that does not exist yet, which ExistingFile would refuse.
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt appends this suffix when the typed name has none.
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
}

QString QtPrompts::chooseFolder(QWidget* parent, const QString& caption, const QString& startFolder) {
    // Qt returns a null string when the user cancels, and it passes through the conversion still
    // empty.
    return QDir::toNativeSeparators(QFileDialog::getExistingDirectory(parent, caption, startFolder));
}

std::optional<QColor> QtPrompts::chooseColor(QWidget* parent, const QColor& initial) {
    const QColor chosen = QColorDialog::getColor(initial, parent);
    // An invalid colour is how Qt reports a cancelled dialog.
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
}

namespace {
// A message box whose buttons each have an access key: Qt names most of its standard buttons
// without one, and the first letters of those a box shows together differ.
QMessageBox::StandardButton ask(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    QMessageBox box(icon, QCoreApplication::applicationName(), text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    // In a button's text '&' marks the next letter as its access key: "Save" becomes "&Save",
    // reached with Alt+S. A text that already has one is left alone.
    for (QAbstractButton* button : box.buttons())
        if (!button->text().contains('&')) button->setText('&' + button->text());
    return QMessageBox::StandardButton(box.exec());
}
} // namespace

void QtPrompts::message(QWidget* parent, const QString& text) {
    ask(parent, QMessageBox::Information, text, QMessageBox::Ok);
}

SaveChoice QtPrompts::askToSave(QWidget* parent, const QString& text) {
    const auto answer =
        ask(parent, QMessageBox::Question, text,
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save) return SaveChoice::Save;
    if (answer == QMessageBox::Discard) return SaveChoice::Discard;
    // Escape and closing the box also end here, so changes are dropped only when Discard was
    // chosen.
    return SaveChoice::Cancel;
}

bool QtPrompts::confirm(QWidget* parent, const QString& text, ConfirmButtons buttons) {
    // Only Yes, or OK below, counts as consent; closing the box gives false.
    if (buttons == ConfirmButtons::YesNo)
        return ask(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    return ask(parent, QMessageBox::Question, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// Blocks in a nested event loop until the dialog closes, then returns its result code.
int QtPrompts::runModal(QDialog& dialog) {
    return dialog.exec();
}
