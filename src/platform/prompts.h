#pragma once
// Every question the program asks the user goes through Prompts, so a test can answer it.
#include <QColor>
#include <QString>
#include <optional>

class QWidget;
class QDialog;

struct FileDialogRequest {
    QString title;            // empty: the toolkit's default title
    QString filter;           // "Name (*.a;*.b)|*.a;*.b|Other|*.c" as the program writes its filters
    QString initialFolder;    // start folder when no file name is preset
    QString fileName;         // preset file name (may be a full path)
    QString defaultSuffix;    // appended when the user types a name without one (save only)
    bool confirmOverwrite = false;
};

enum class ConfirmButtons { YesNo, OkCancel };
// The answer to "save the changes?" before changes would be lost.
enum class SaveChoice { Save, Discard, Cancel };

class Prompts {
  public:
    virtual ~Prompts() = default;
    // File dialogs return the chosen path, or an empty text when cancelled.
    virtual QString openFile(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual QString saveFile(QWidget* parent, const FileDialogRequest& request) = 0;
    // Folder chooser: the chosen folder (without trailing separator), or empty when cancelled.
    virtual QString chooseFolder(QWidget* parent, const QString& caption, const QString& startFolder) = 0;
    virtual std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial) = 0;
    // A plain message box with an OK button.
    virtual void message(QWidget* parent, const QString& text) = 0;
    // True for Yes / OK.
    virtual bool confirm(QWidget* parent, const QString& text, ConfirmButtons buttons) = 0;
    // Save / Discard / Cancel.
    virtual SaveChoice askToSave(QWidget* parent, const QString& text) = 0;
    // Runs one of the program's own modal dialogs; returns the dialog's result code.
    virtual int runModal(QDialog& dialog) = 0;
};

// Converts a "Name|pattern|Name|pattern" filter into the toolkit's ";;" form.
QString qtFilterFrom(const QString& pipeFilter);

// The real implementation: Qt's dialogs and message boxes.
class QtPrompts : public Prompts {
  public:
    QString openFile(QWidget* parent, const FileDialogRequest& request) override;
    QString saveFile(QWidget* parent, const FileDialogRequest& request) override;
    QString chooseFolder(QWidget* parent, const QString& caption, const QString& startFolder) override;
    std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial) override;
    void message(QWidget* parent, const QString& text) override;
    bool confirm(QWidget* parent, const QString& text, ConfirmButtons buttons) override;
    SaveChoice askToSave(QWidget* parent, const QString& text) override;
    int runModal(QDialog& dialog) override;
};
