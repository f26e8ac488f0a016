#include "common/mymsgdlg.h"
#include "common/accesskeys.h"

#include "common/errorreport.h"
#include "common/myregistry.h"
#include "platform/prompts.h"
#include "platform/services.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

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

QLabel* pictureLabel(QWidget* parent, const QPixmap& picture) {
    auto* label = new QLabel(parent);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setPixmap(picture);
    return label;
}

// Room for every line of the message without wrapping or scrolling, up to a share of the screen;
// only a longer text wraps and scrolls.
void fitMessage(QPlainTextEdit& memo, const QString& text) {
    const QFontMetricsF metrics(memo.font());
    const QStringList lines = text.split('\n');
    qreal widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // The document's margin on both sides, the frame, and a character's width to spare.
    const qreal margins = 2 * memo.document()->documentMargin() + 2 * memo.frameWidth();
    const int width = int(std::ceil(widest + margins + metrics.averageCharWidth()));
    // Each line takes whole pixels, and the last needs one more below it.
    const int height = int(lines.size() * std::ceil(metrics.lineSpacing()) + std::ceil(margins)) + 2;
    const QSize screen = memo.screen() ? memo.screen()->availableSize() : QSize(1024, 768);
    const QSize room(screen.width() * 2 / 3, screen.height() / 2);
    // A scroll bar that shows for a moment while the size settles would narrow the text and wrap
    // it for good: a text that fits has none.
    const bool fits = width <= room.width() && height <= room.height();
    memo.setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    memo.setFixedSize(std::min(width, room.width()), std::min(height, room.height()));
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
    // Sized from its texts at the platform's font, and not resizable.
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* message = new QHBoxLayout;
    Image1 = pictureLabel(this, QuestionPicture());
    Image2 = pictureLabel(this, InformationPicture());
    Image2->hide();
    message->addWidget(Image1, 0, Qt::AlignTop);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth); // only a line wider than the cap wraps
    QPalette memoColours = Memo1->palette();
    memoColours.setColor(QPalette::Base, palette().color(QPalette::Window));
    Memo1->setPalette(memoColours);
    message->addWidget(Memo1, 1);
    layout->addLayout(message);

    Panel1 = new QWidget(this);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(0, 0, 0, 0);
    cbNoMore = new QCheckBox(QStringLiteral("Don't show this message again"), Panel1);
    bOK = new QPushButton(QStringLiteral("OK"), Panel1);
    bOK->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Cancel"), Panel1);
    buttons->addWidget(cbNoMore);
    buttons->addStretch(1);
    // OK sits left of Cancel; with Cancel hidden it takes Cancel's place at the right.
    buttons->addWidget(bOK);
    buttons->addWidget(bCancel);
    layout->addWidget(Panel1);
    connect(bOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    fitMessage(*Memo1, QString());
    GiveAccessKeys(this); // each button and field label its own underlined letter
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
    fitMessage(*Memo1, Text);
    if (Kind == 2) {
        setWindowTitle(QStringLiteral("Information"));
        bCancel->hide();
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
