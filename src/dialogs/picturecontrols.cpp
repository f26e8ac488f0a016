/*
 * Fills the anti-aliasing and frame lists, turns an image into a preview pixmap and arranges a
 * dialog's widgets. A sample count travels as item data, so AddSampleChoices has to fill a box
 * before SelectSamples can pick from it.
 */
#include "dialogs/picturecontrols.h"

#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
const int SampleChoices[] = {0, 2, 4, 8, 16};

// Free functions have no class context of their own, so the texts are looked up under
// TExportDialog.
QString tr(const char* text) {
    return QCoreApplication::translate("TExportDialog", text);
}
} // namespace

void AddSampleChoices(QComboBox& box, int maxSamples) {
    // Off stays on offer even for a negative limit, as 0 <= 1; a limit of 6 gives Off, 2 and 4.
    for (int samples : SampleChoices)
        if (samples <= std::max(1, maxSamples))
            box.addItem(samples ? tr("%1 samples").arg(samples) : tr("Off"), samples);
}

void SelectSamples(QComboBox& box, int samples) {
    int chosen = 0;
    // The last match wins, which needs ascending counts: 6 among 0, 2, 4, 8 picks 4. A negative
    // count keeps the first item.
    for (int item = 0; item < box.count(); ++item)
        if (box.itemData(item).toInt() <= samples) chosen = item;
    box.setCurrentIndex(chosen);
}

void AddFrameChoices(QComboBox& box) {
    box.addItem(tr("As the view"));
    box.addItem(tr("Fit the box"));
    box.setToolTip(tr("Fit the box: the box, its shadow and its reflection centred in the picture, "
                      "the view's angles and distance unchanged"));
}

QPixmap PreviewPixmap(const QImage& picture, bool transparent) {
    QPixmap pixmap(picture.size());
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    if (transparent) {
        constexpr int Square = 8;
        // Grey where column plus row is odd: (8, 0) gives 1, while (8, 8) gives 2 and stays white.
        for (int y = 0; y < picture.height(); y += Square)
            for (int x = 0; x < picture.width(); x += Square)
                if ((x / Square + y / Square) % 2)
                    painter.fillRect(x, y, Square, Square, QColor(204, 204, 204));
    }
    // Drawn last, so the ground shows through wherever the picture has alpha.
    painter.drawImage(0, 0, picture);
    return pixmap;
}

void LayOutPictureDialog(QWidget& dialog, QFormLayout* settings, QLayout* previewColumn, QLabel* file,
                         QPushButton* saveAs, QPushButton* ok, QPushButton* cancel) {
    auto* top = new QHBoxLayout;
    top->addLayout(settings, 1);
    top->addLayout(previewColumn);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(tr("File"), &dialog));
    fileRow->addWidget(file, 1);
    fileRow->addWidget(saveAs);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(top);
    layout->addLayout(fileRow);
    layout->addLayout(buttons);
}
