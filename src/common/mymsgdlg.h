#pragma once
// A notice that asks for confirmation (or just informs) and can be told never to show again.
#include <QDialog>
#include <QPixmap>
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

// What the store remembers for a notice under "Dialogs"/Key: a positive number (written as "1")
// means confirmed for good, a negative one ("-1") refused for good; 0, text or nothing means ask.
enum class TRememberedChoice { None, Confirmed, Refused };
TRememberedChoice RememberedChoice(const QString& Key);

class TConfirmDlg : public QDialog {
    Q_OBJECT
  public:
    explicit TConfirmDlg(QWidget* owner = nullptr);
    ~TConfirmDlg() override;
    // False when the notice is not to be shown (a remembered choice).
    bool Prepare(const QString& Key, const QString& Text, uint8_t Kind);
    // Stores the choice not to show the notice again: ticked and OK remembers a confirmation,
    // ticked and anything else a refusal. Runs once, at the latest when the dialog is released.
    void FormDestroy();

    QString FDialogKey;
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr; // hidden; holds the information picture
    QPlainTextEdit* Memo1 = nullptr;
    QWidget* Panel1 = nullptr;
    QCheckBox* cbNoMore = nullptr;
    QPushButton* bOK = nullptr;
    QPushButton* bCancel = nullptr;

  private:
    bool choiceStored = false;
};

// The dialog's pictures: a blue question mark (42 x 38) and a blue "i" (37 x 37) in a light bubble.
QPixmap QuestionPicture();
QPixmap InformationPicture();

// True when the caller may go on: OK now, or the notice is remembered as confirmed. False for
// Cancel, the close box, or a notice remembered as refused.
bool ShowDialogText(const TDialogText& DialogText, QWidget* Owner);
