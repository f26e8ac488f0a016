#pragma once
// The About box: a borderless panel with the title, the icon, the version, the support links,
// the processor speed and the maker's notice. Any key or a click on its background closes it.
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QString>

class QFrame;
class QPlainTextEdit;

// A label that takes the mouse press itself (so the box does not close) and reports a click.
class TLinkLabel : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TAboutForm : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutForm(QWidget* owner = nullptr);

    void FormShow();
    void Label12Click();
    void Label13Click();

    QFrame* Panel1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* lbVersion = nullptr;
    TLinkLabel* Label12 = nullptr;
    TLinkLabel* Label13 = nullptr;
    TLinkLabel* lbCPUSpeed = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormMouseDown();
    QLabel* makeTitleLabel(QColor colour, QPoint position);
};

// The program's icon, a small three-dimensional box.
QPixmap KubiqoIcon(int size = 32);

// The host name of the maker's web site, for "Website: <host>".
QString WebSiteHost();
