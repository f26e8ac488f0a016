#include "common/mymsgdlg.h"

#include "common/errorreport.h"
#include "common/myregistry.h"
#include "platform/prompts.h"
#include "platform/services.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>

const TDialogText AutoUpdateCheckText = {
    1, QStringLiteral("AutoUpdateCheck"),
    QStringLiteral("Automatic update check will be activated.\n"
                   "Uncheck menu Help\\Automatic update check to disable.\n"
                   "This feature needs internet connection where\n"
                   "no personal information will be sent out.\n"
                   "Continue the automatic update check?")};

namespace {
const QString dialogsSection = QStringLiteral("Dialogs");
const QColor bubbleFill(236, 243, 255);
const QColor bubbleEdge(96, 128, 200);
const QColor symbolBlue(0, 64, 200);

// A rounded bubble with a small tail at the lower left, inside a size x size canvas.
QPainterPath bubbleShape(const QRectF& body) {
    QPainterPath bubble;
    bubble.addRoundedRect(body, body.height() / 3, body.height() / 3);
    QPainterPath tail;
    const qreal x = body.left() + body.width() * 0.25;
    tail.moveTo(x, body.bottom() - 2);
    tail.lineTo(x - body.width() * 0.12, body.bottom() + 5);
    tail.lineTo(x + body.width() * 0.12, body.bottom() - 2);
    tail.closeSubpath();
    return bubble.united(tail);
}

QPixmap bubblePicture(const QSize& size, const QString& symbol, int symbolPixels) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(1.5, 1.5, size.width() - 3.0, size.height() - 8.0);
    painter.setPen(QPen(bubbleEdge, 1.0));
    painter.setBrush(bubbleFill);
    painter.drawPath(bubbleShape(body));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(symbolPixels);
    painter.setFont(font);
    painter.setPen(symbolBlue);
    painter.drawText(body, Qt::AlignCenter, symbol);
    painter.end();
    return QPixmap::fromImage(image);
}

QLabel* pictureLabel(QWidget* parent, const QRect& geometry, const QPixmap& picture) {
    auto* label = new QLabel(parent);
    label->setGeometry(geometry);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setPixmap(picture);
    return label;
}

QPushButton* panelButton(QWidget* panel, const QString& caption, int x) {
    auto* button = new QPushButton(caption, panel);
    button->setGeometry(x, 0, 75, 25);
    return button;
}
} // namespace

QPixmap QuestionPicture() {
    return bubblePicture(QSize(42, 38), QStringLiteral("?"), 24);
}
QPixmap InformationPicture() {
    return bubblePicture(QSize(37, 37), QStringLiteral("i"), 24);
}

TRememberedChoice RememberedChoice(const QString& Key) {
    if (!MyRegistry) return TRememberedChoice::None;
    const int stored = MyRegistry->ReadInteger(dialogsSection, Key, 0);
    if (stored > 0) return TRememberedChoice::Confirmed;
    if (stored < 0) return TRememberedChoice::Refused;
    return TRememberedChoice::None;
}

TConfirmDlg::TConfirmDlg(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Confirmation"));
    setFixedSize(362, 126);
    // The layout is in pixels for an 11-pixel font.
    QFont smallFont = font();
    smallFont.setPixelSize(11);
    setFont(smallFont);

    Image1 = pictureLabel(this, QRect(15, 16, 41, 41), QuestionPicture());
    Image2 = pictureLabel(this, QRect(0, 0, 33, 33), InformationPicture());
    Image2->hide();

    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(56, 8, 297, 81);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth); // wide fonts wrap instead of scrolling
    QPalette memoColours = Memo1->palette();
    memoColours.setColor(QPalette::Base, palette().color(QPalette::Window));
    Memo1->setPalette(memoColours);

    Panel1 = new QWidget(this);
    Panel1->setGeometry(0, height() - 33, width(), 33);
    cbNoMore = new QCheckBox(QStringLiteral("Don't show this message again"), Panel1);
    cbNoMore->setGeometry(8, 8, 180, 17); // all the room up to OK, for fonts wider than the usual
    bOK = panelButton(Panel1, QStringLiteral("OK"), 192);
    bOK->setDefault(true);
    bCancel = panelButton(Panel1, QStringLiteral("Cancel"), 272);
    connect(bOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TConfirmDlg::~TConfirmDlg() {
    // A destructor must not throw: a store error here goes to the error report instead.
    runReportingErrors([this] { FormDestroy(); });
}

bool TConfirmDlg::Prepare(const QString& Key, const QString& Text, uint8_t Kind) {
    FDialogKey = Key;
    if (RememberedChoice(Key) != TRememberedChoice::None) return false;
    // Every LF ends a line; text after the last one is the last line (empty when Text ends with LF).
    Memo1->setPlainText(Text);
    if (Kind == 2) {
        setWindowTitle(QStringLiteral("Information"));
        bCancel->hide();
        bOK->move(bCancel->x(), bOK->y());
        Image1->setPixmap(Image2->pixmap());
    }
    return true;
}

void TConfirmDlg::FormDestroy() {
    if (choiceStored) return;
    choiceStored = true;
    if (!cbNoMore->isChecked() || !MyRegistry) return;
    // Only OK may turn into "confirmed for good"; a ticked Cancel or close is remembered as a refusal.
    if (result() == QDialog::Accepted)
        MyRegistry->WriteBool(dialogsSection, FDialogKey, true);
    else
        MyRegistry->WriteInteger(dialogsSection, FDialogKey, -1);
}

bool ShowDialogText(const TDialogText& DialogText, QWidget* Owner) {
    TConfirmDlg dialog(Owner);
    if (!dialog.Prepare(DialogText.Key, DialogText.Text, DialogText.Kind))
        return RememberedChoice(DialogText.Key) == TRememberedChoice::Confirmed;
    const int answer = prompts().runModal(dialog);
    dialog.setResult(answer);
    // Stored here rather than in the destructor, so that a store error reaches the caller.
    dialog.FormDestroy();
    return answer == QDialog::Accepted;
}
