/*
 * Gives the small widgets their look and turns left presses into signals, leaving the response to
 * whoever connects to them. The colour panel and the picture view each keep their own copy of what
 * they show, so callers read back the exact value set.
 */
#include "app/formwidgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

ColorPanel::ColorPanel(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    // Only paints the initial colour: the value is unchanged, so no colorChanged goes out.
    setColor(value);
}

// Red sits in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
QColor ColorPanel::toQColor(uint32_t bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

uint32_t ColorPanel::fromQColor(const QColor& color) {
    return uint32_t(color.red()) | (uint32_t(color.green()) << 8) | (uint32_t(color.blue()) << 16);
}

void ColorPanel::setColor(uint32_t bgr) {
    // Compared before the value is overwritten; setting the same colour again emits nothing.
    const bool changed = bgr != value;
    value = bgr;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, toQColor(bgr));
    setPalette(pal);
    if (changed) emit colorChanged();
}

void ColorPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked();
}

ImageView::ImageView(int width, int height, QWidget* parent) : QLabel(parent) {
    setFixedSize(width, height);
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Click to load file"));
}

void ImageView::setPicture(const QImage& picture) {
    shown = picture;
    setPixmap(QPixmap::fromImage(picture));
}

void ImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked();
}

ArrowSpinBox::ArrowSpinBox(QWidget* parent) : QSpinBox(parent) {
    // Each digit typed shows in the view at once, as a click on an arrow does.
    setKeyboardTracking(true);
    // An entry left below the minimum becomes the minimum, not the previous value.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

FocusBar::FocusBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

void FocusBar::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    if (!hasFocus()) return;
    // A frame in the highlight colour, two pixels wide, inside the bar's edge.
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight));
    pen.setWidth(2);
    painter.setPen(pen);
    // The pen straddles its path, so the inset of 1 keeps both pixels inside the widget.
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}
