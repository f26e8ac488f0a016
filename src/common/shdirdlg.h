#pragma once
#include <QString>

class QWidget;

// The folder chooser: Directory in = preselected folder, out = chosen folder ending in a separator.
class TShellDirDialog {
  public:
    QString Directory;
    QString Comment;
    bool ShowFiles = false;
    QString DisplayName() const { return displayName; }
    bool Execute(QWidget* owner = nullptr);

  private:
    QString displayName;
};

// Runs the folder chooser; on confirm Folder takes the chosen folder and the result is true.
bool SelectFolder(QWidget* owner, const QString& caption, QString& folder);
