#pragma once
// Hands files, folders and addresses to the desktop, never through a command line.
#include <QString>

class Shell {
  public:
    virtual ~Shell() = default;
    // A path opens as a local file or folder; an address with a scheme opens as itself.
    virtual bool open(const QString& target) = 0;
};

class DesktopShell : public Shell {
  public:
    bool open(const QString& target) override;
};

// The target as the desktop service receives it (local paths become file URLs).
class QUrl;
QUrl urlForShellTarget(const QString& target);
