#pragma once
// A notice that asks for confirmation (or just informs) and can be told never to show again.
#include <QDialog>
#include <QString>
#include <cstdint>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

struct TDialogText {
    uint8_t Kind; // 2: information (OK only); otherwise confirmation (OK and Cancel)
    QString Key;  // ident under section "Dialogs"
    QString Text; // lines separated by LF
};

extern const TDialogText AutoUpdateCheckText;

class TConfirmDlg : public QDialog {
    Q_OBJECT
  public:
    explicit TConfirmDlg(QWidget* owner = nullptr);
    ~TConfirmDlg() override;
    bool Prepare(const QString& Key, const QString& Text, uint8_t Kind);
    // Stores the choice not to show the notice again (run when the dialog is released).
    void FormDestroy();

    QString FDialogKey;
    QLabel* Image1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QCheckBox* cbNoMore = nullptr;
    QPushButton* bOK = nullptr;
    QPushButton* bCancel = nullptr;
};

// True when the caller may go on: OK, or the notice is remembered as confirmed.
bool ShowDialogText(const TDialogText& DialogText, QWidget* Owner);
