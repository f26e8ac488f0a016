#pragma once
// Where the spine lies in a wrap cover: the picture with a guide line at each of the spine's
// edges, moved with the mouse, or the spine's width typed (it stays centred then).
#include "scene/bookfaces.h"

#include <QDialog>
#include <QImage>
#include <QWidget>

class QLabel;
class QPushButton;
class QSpinBox;

// The scaled picture and the two guide lines; a drag moves the line nearer to where it started.
class TWrapPreview : public QWidget {
    Q_OBJECT
  public:
    TWrapPreview(const QImage& scaled, int pictureWidth, QWidget* parent = nullptr);
    void setSpine(const SpineEdges& spine);
    const SpineEdges& spine() const { return edges; }
    // Where a column of the picture lies on the widget, and back.
    int xOfColumn(int column) const;
    int columnAt(int x) const;
    QSize sizeHint() const override;

  signals:
    void spineDragged(const SpineEdges& spine);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QImage picture;
    int columns;
    SpineEdges edges;
    int dragged = -1; // 0 the left line, 1 the right one
};

class TWrapDialog : public QDialog {
    Q_OBJECT
  public:
    // scaled: the cover as shown; pictureWidth: its width in pixels, in which the edges count.
    TWrapDialog(const QImage& scaled, int pictureWidth, const SpineEdges& start, QWidget* owner = nullptr);
    SpineEdges spine() const { return pbWrap->spine(); }
    // Takes edges that leave a back, a spine and a front; others are ignored.
    void setSpine(const SpineEdges& spine);

    TWrapPreview* pbWrap;
    QSpinBox* seSpineWidth;
    QLabel* lbEdges;
    QPushButton *btOk, *btCancel;

  private:
    void showEdges();
    int columns;
};
