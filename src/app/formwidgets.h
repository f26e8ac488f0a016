#pragma once
// Small widgets of the main window: the colour panel and the clickable picture.
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QSpinBox>
#include <cstdint>

// Shows a colour (0x00BBGGRR) and reports clicks.
class ColorPanel : public QFrame {
    Q_OBJECT
  public:
    explicit ColorPanel(QWidget* parent = nullptr);
    uint32_t color() const { return value; }
    void setColor(uint32_t bgr);
    static QColor toQColor(uint32_t bgr);
    static uint32_t fromQColor(const QColor& color);

  signals:
    void clicked();
    void colorChanged();

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    uint32_t value = 0xFFFFFF;
};

// A picture centred in its area that reports clicks.
class ImageView : public QLabel {
    Q_OBJECT
  public:
    ImageView(int width, int height, QWidget* parent = nullptr);
    void setPicture(const QImage& picture);
    QImage picture() const { return shown; }

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QImage shown;
};

// The Angle box: stepped by its arrows and the arrow keys, and it takes a typed whole number
// within its range (anything else is refused as it is typed). The wheel does not turn it: the
// window gives the wheel to the focused scroll bar.
class ArrowSpinBox : public QSpinBox {
    Q_OBJECT
  public:
    explicit ArrowSpinBox(QWidget* parent = nullptr);
};

// A scroll bar that shows when it has the keyboard focus (the style draws no mark of its own).
class FocusBar : public QScrollBar {
    Q_OBJECT
  public:
    explicit FocusBar(Qt::Orientation orientation, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
