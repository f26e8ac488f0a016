/*
 * Lets the user place the two edges of a spine on a scaled cover. The preview holds the edges,
 * counted in columns of the full picture, and converts them to widget pixels only for drawing and
 * the mouse. A drag changes them there and then signals the dialog; a typed width takes the other
 * way, through the dialog's setSpine into the preview. Both ways end in showEdges, which reads the
 * edges back from the preview.
 */
#include "dialogs/wrapdlg.h"
#include "dialogs/okcancel.h"

#include "common/accesskeys.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
// How far from a line a press still takes it.
constexpr int GrabDistance = 8;
} // namespace

// At least one column is assumed, because xOfColumn divides by the count.
TWrapPreview::TWrapPreview(const QImage& scaled, int pictureWidth, QWidget* parent)
    : QWidget(parent), picture(scaled), columns(std::max(1, pictureWidth)) {
    setFixedSize(picture.size());
    setCursor(Qt::SplitHCursor);
    setObjectName("pbWrap");
}

QSize TWrapPreview::sizeHint() const {
    return picture.size();
}

// With 4000 columns shown 400 pixels wide, column 1000 lies at x 100. Going back, one pixel is
// worth ten columns, so a drag moves in such steps.
int TWrapPreview::xOfColumn(int column) const {
    return int(std::lround(double(column) * picture.width() / columns));
}

int TWrapPreview::columnAt(int x) const {
    return int(std::lround(double(x) * columns / std::max(1, picture.width())));
}

void TWrapPreview::setSpine(const SpineEdges& spine) {
    edges = spine;
    update();
}

void TWrapPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, picture);
    // Dark and light side by side, so the lines show on any cover.
    for (int column : {edges.left, edges.right}) {
        // Kept one pixel inside the widget, so that the dark line at x - 1 is still visible for an
        // edge at column 0.
        const int x = std::clamp(xOfColumn(column), 1, std::max(1, width() - 2));
        painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
        painter.drawLine(x - 1, 0, x - 1, height());
        painter.setPen(QPen(Qt::yellow, 1, Qt::DashLine));
        painter.drawLine(x, 0, x, height());
    }
}

void TWrapPreview::mousePressEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    const int toLeft = std::abs(x - xOfColumn(edges.left)), toRight = std::abs(x - xOfColumn(edges.right));
    // Distances are in widget pixels: 8 away still takes a line, 9 does not. At equal distance the
    // left line wins.
    dragged = std::min(toLeft, toRight) > GrabDistance ? -1 : toLeft <= toRight ? 0 : 1;
    // Lines drawn on top of each other: the drag's direction picks.
    if (dragged >= 0 && edges.left == edges.right) dragged = -1;
}

void TWrapPreview::mouseMoveEvent(QMouseEvent* event) {
    if (dragged < 0) return;
    SpineEdges moved = edges;
    const int column = columnAt(event->position().toPoint().x());
    // Each line stays between the picture's edge and the other line, leaving every part a column.
    if (dragged == 0)
        moved.left = std::clamp(column, 1, edges.right - 1);
    else
        moved.right = std::clamp(column, edges.left + 1, columns - 1);
    // Several mouse positions can give the same edges; neither a repaint nor a signal is needed
    // then.
    if (moved == edges) return;
    // Stored before the signal goes out, because the dialog's handler reads the edges from this
    // widget. setSpine itself emits nothing, so edges set by the dialog do not come back as a
    // drag.
    setSpine(moved);
    emit spineDragged(moved);
}

void TWrapPreview::mouseReleaseEvent(QMouseEvent*) {
    dragged = -1;
}

TWrapDialog::TWrapDialog(const QImage& scaled, int pictureWidth, const SpineEdges& start, QWidget* owner)
    : QDialog(owner), columns(std::max(3, pictureWidth)) {
    setWindowTitle(tr("Wrap cover"));
    setObjectName("WrapDialog");
    auto* note = new QLabel(tr("Back, spine and front, left to right. Drag a line to the spine's edge, "
                               "or type the spine's width to keep it in the middle."),
                            this);
    note->setWordWrap(true);
    pbWrap = new TWrapPreview(scaled, pictureWidth, this);
    seSpineWidth = new QSpinBox(this);
    seSpineWidth->setObjectName("seSpineWidth");
    // A back and a front of one column each must remain. The minimum of three columns keeps this
    // range from being empty: it is then 1 to 1.
    seSpineWidth->setRange(1, columns - 2);
    seSpineWidth->setSuffix(tr(" px"));
    lbEdges = new QLabel(this);
    lbEdges->setObjectName("lbEdges");
    auto* form = new QFormLayout;
    form->addRow(tr("Spine width"), seSpineWidth);
    form->addRow(tr("Spine edges"), lbEdges);

    QDialogButtonBox* buttons = MakeOkCancelButtons(*this, btOk, btCancel);
    connect(pbWrap, &TWrapPreview::spineDragged, this, [this] { showEdges(); });
    // Connected only now that the label exists: setRange above already lifts the value from 0 to
    // 1, and the handler would reach showEdges too early.
    connect(seSpineWidth, &QSpinBox::valueChanged, this,
            [this](int width) { setSpine(CentredSpine(columns, width)); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(pbWrap, 0, Qt::AlignHCenter);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    note->setMaximumWidth(std::max(320, scaled.width()));
    // setSpine ignores edges that are not valid, so an unusable start is replaced by a centred
    // spine one pixel wide.
    setSpine(IsValidSpine(start, columns) ? start : CentredSpine(columns, 1));
    GiveAccessKeys(this);
}

void TWrapDialog::setSpine(const SpineEdges& spine) {
    if (!IsValidSpine(spine, columns)) return;
    pbWrap->setSpine(spine);
    showEdges();
}

void TWrapDialog::showEdges() {
    const SpineEdges spine = pbWrap->spine();
    {
        // The box follows a drag without centring the spine again.
        const QSignalBlocker quiet(seSpineWidth);
        seSpineWidth->setValue(spine.width());
    }
    lbEdges->setText(tr("from pixel %1 to %2, of %3").arg(spine.left).arg(spine.right).arg(columns));
}
