/*
 * Builds and runs the About box, and draws the small box picture it shows. The constructor makes
 * the controls once; FormShow fills in the version and the processor speed when the box is shown.
 * Mouse presses are sorted by who accepts them: link labels keep theirs and report a click on
 * release, while presses that reach the panel or the form close the box. The two links pass their
 * targets to ShellOpen.
 */
#include "dialogs/about.h"

#include "common/shellhelpers.h"

#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QUrl>
#include <algorithm>

namespace {
const char* const SupportMailAddress = KUBIQO_SUPPORT_MAIL;
const char* const WebSiteURL = KUBIQO_WEBSITE_URL;
const int LinkWidth = 172; // from the links' left edge to just before the processor speed

QFont pixelFont(const QString& family, int pixels, bool bold) {
    QFont font;
    // An empty family keeps the application's default font and changes just its size and weight.
    if (!family.isEmpty()) font.setFamily(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void setTextColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    widget.setPalette(palette);
}

const QStringList NoticeLines = {
    "Kubiqo. Copyright (c) Tarvel.",
    "All rights reserved.",
    "",
    "Made with Qt, OpenGL, libjpeg, libpng and giflib.",
};

// The links share their row with the processor speed; a wide system font must not run into it.
// Both links keep one font, so they still look alike.
void fitWidth(const QList<QLabel*>& labels, int maxWidth) {
    // The list must not be empty: the first label's font is the starting point for the whole row.
    QFont font = labels.first()->font();
    auto widest = [&labels](const QFont& candidate) {
        int width = 0;
        for (const QLabel* label : labels)
            width = std::max(width, QFontMetrics(candidate).horizontalAdvance(label->text()));
        return width;
    };
    // Narrower letters are tried before smaller ones, and the loop stops at the first width that
    // fits.
    for (int stretch : {int(QFont::SemiCondensed), int(QFont::Condensed)}) {
        if (widest(font) <= maxWidth) break;
        font.setStretch(stretch);
    }
    // Stops at 9 pixels even if the text is still too wide. The font must have been set in pixels,
    // as pixelFont does, because pixelSize() is -1 for one set in points.
    while (widest(font) > maxWidth && font.pixelSize() > 9)
        font.setPixelSize(font.pixelSize() - 1);
    for (QLabel* label : labels) {
        label->setFont(font);
        label->adjustSize();
    }
}
} // namespace

void TLinkLabel::mousePressEvent(QMouseEvent* event) {
    // Accepting keeps the press from travelling on to the panel, whose filter would close the
    // form, and makes this label the receiver of the matching release.
    event->accept();
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Letting go outside the label cancels the click, as with a push button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

TAboutForm::TAboutForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setFixedSize(332, 239);
    setWindowTitle("About");

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(rect());
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    // A child widget does not paint its Window colour unless this is on; the blue set below would
    // not show.
    Panel1->setAutoFillBackground(true);
    QPalette panelPalette = Panel1->palette();
    panelPalette.setColor(QPalette::Window, QColor(0, 128, 192));
    Panel1->setPalette(panelPalette);

    // White title over a red copy 2 px left and 1 px up: a shadow.
    Label3 = makeTitleLabel(Qt::red, QPoint(17, 21));
    // Made after the red copy, so it is stacked above it.
    Label4 = makeTitleLabel(Qt::white, QPoint(19, 22));

    Image1 = new QLabel(Panel1);
    Image1->setPixmap(KubiqoIcon(32));
    Image1->setGeometry(224, 18, 32, 32);

    lbVersion = new QLabel(Panel1);
    lbVersion->setFont(pixelFont("Arial", 13, true));
    setTextColour(*lbVersion, Qt::black);
    lbVersion->move(24, 104);

    const QFont linkFont = [] {
        QFont font = pixelFont(QString(), 11, false);
        font.setUnderline(true);
        return font;
    }();
    Label12 = new TLinkLabel(QString("Email: ") + SupportMailAddress, Panel1);
    Label13 = new TLinkLabel("Website: " + WebSiteHost(), Panel1);
    for (TLinkLabel* link : {Label12, Label13}) {
        link->setFont(linkFont);
        link->setCursor(Qt::PointingHandCursor);
        setTextColour(*link, Qt::white);
    }
    // Has to follow setFont, as it starts from the labels' own font. The links begin at 16, so a
    // width of 172 ends at 188, four pixels before the speed at 192.
    fitWidth({Label12, Label13}, LinkWidth);
    Label12->move(16, 127);
    Label13->move(16, 143);
    connect(Label12, &TLinkLabel::clicked, this, &TAboutForm::Label12Click);
    connect(Label13, &TLinkLabel::clicked, this, &TAboutForm::Label13Click);

    // A TLinkLabel for its handling of presses: clicked is not connected here, so pressing the
    // speed does nothing and the box stays open.
    lbCPUSpeed = new TLinkLabel("CPU speed:", Panel1);
    lbCPUSpeed->setFont(pixelFont("Arial", 11, false));
    setTextColour(*lbCPUSpeed, Qt::white);
    lbCPUSpeed->move(192, 128);
    lbCPUSpeed->adjustSize();

    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setGeometry(16, 168, 305, 65);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setTabChangesFocus(true);
    Memo1->setFont(pixelFont(QString(), 11, false));
    Memo1->setPlainText(NoticeLines.join('\n'));

    // Presses that reach the panel (also from the title, picture and version labels, which do
    // not take them) close the box.
    Panel1->installEventFilter(this);
}

QLabel* TAboutForm::makeTitleLabel(QColor colour, QPoint position) {
    auto* label = new QLabel("Kubiqo", Panel1);
    label->setFont(pixelFont("Comic Sans MS", 32, true));
    setTextColour(*label, colour);
    label->setGeometry(QRect(position, QSize(177, 45)));
    return label;
}

void TAboutForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TAboutForm::FormShow() {
    lbVersion->setText("Version 1.1");
    lbVersion->adjustSize();
    // On screen before the processor is asked, which may take a moment.
    repaint();
    // The prefix is written again too, so a second showing replaces the old speed instead of
    // adding to it. An unknown speed leaves the prefix alone.
    lbCPUSpeed->setText("CPU speed:" + CPUSpeedText());
    lbCPUSpeed->adjustSize();
}

void TAboutForm::keyPressEvent(QKeyEvent* event) {
    event->accept();
    close();
}

void TAboutForm::mousePressEvent(QMouseEvent* event) {
    event->accept();
    FormMouseDown();
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel1 && event->type() == QEvent::MouseButtonPress) {
        FormMouseDown();
        // True ends the press here. Passed on, the panel would ignore it and the form's
        // mousePressEvent would close the box a second time.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutForm::FormMouseDown() {
    close();
}

void TAboutForm::Label12Click() {
    ShellOpen(QString("mailto:") + SupportMailAddress);
}

void TAboutForm::Label13Click() {
    ShellOpen(WebSiteURL);
}

QPixmap KubiqoIcon(int size) {
    QPixmap pixmap(size, size);
    // A new pixmap's contents are undefined, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The drawing uses a 32 x 32 grid: at size 64 the factor is 2 and the point (3, 11) lands on
    // (6, 22).
    painter.scale(size / 32.0, size / 32.0);

    // A box seen from above and to the left: front, side and top faces.
    const QPolygonF front({{3, 11}, {21, 11}, {21, 29}, {3, 29}});
    // The back edges are the front's moved 8 right and 7 up, for example (21, 11) to (29, 4). Side
    // and top must keep the same shift or the faces no longer meet.
    const QPolygonF side({{21, 11}, {29, 4}, {29, 22}, {21, 29}});
    const QPolygonF top({{3, 11}, {11, 4}, {29, 4}, {21, 11}});
    painter.setPen(QPen(QColor(20, 20, 60), 1.2));
    painter.setBrush(QColor(230, 160, 30));
    painter.drawPolygon(front);
    painter.setBrush(QColor(170, 100, 20));
    painter.drawPolygon(side);
    painter.setBrush(QColor(255, 215, 110));
    painter.drawPolygon(top);
    // A picture on the front face, as the program puts photos on boxes.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 128, 192));
    // Leaves 3 units of the 18 x 18 front face free on each side, and comes after the faces so
    // that it covers them.
    painter.drawRect(QRectF(6, 14, 12, 12));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(QRectF(13, 16, 3, 3));
    painter.setBrush(QColor(40, 150, 60));
    painter.drawPolygon(QPolygonF({{6, 26}, {11, 19}, {18, 26}}));
    return pixmap;
}

QString WebSiteHost() {
    // QUrl finds a host only in an address with its scheme and "//"; otherwise the text is empty.
    return QUrl(WebSiteURL).host();
}
