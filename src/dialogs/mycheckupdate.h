#pragma once
// The update check: one query to the maker's server, the stored addresses and a small dialog with
// the release notes and a Download button.
#include <QDialog>
#include <QString>

class QFrame;
class QPlainTextEdit;
class QPushButton;

class TCheckUpdate : public QDialog {
    Q_OBJECT
  public:
    explicit TCheckUpdate(QWidget* owner = nullptr);

    // Runs one check; true when the dialog was shown. Manual false is the automatic mode: at most
    // once in 30 days, announced by a notice, silent unless a newer version exists.
    bool Check(bool Manual, const QString& Version, const QString& Product);
    // True while a check runs (its query or its dialogs): only one may run at a time.
    static bool Running();
    // Sends the query, validates and stores the reply, fills Memo1; true on a valid reply.
    bool QueryServer();

    void SpeedButton1Click(); // Download
    void SpeedButton2Click(); // Close

    QString FProduct;
    QString FCurrentVersion;
    QString FLatestVersion;
    QString FWebsite;
    QString FDownloadURL;

    // How long the query may take before it counts as failed.
    int TimeoutMs = 15000;

    QPlainTextEdit* Memo1 = nullptr;
    QFrame* Panel1 = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QPushButton* SpeedButton2 = nullptr;

  private:
    bool AutomaticCheckDue();
    void StoreReply();
};

// The checks run this often at most in the automatic mode.
constexpr int AutomaticCheckIntervalDays = 30;
