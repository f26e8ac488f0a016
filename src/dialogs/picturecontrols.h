#pragma once
// Controls the Export and Export turntable dialogs share: the anti-aliasing choices, the frame
// (as the view, or the box fitted) and the preview over a chequer board.
#include <QImage>
#include <QPixmap>

class QComboBox;
class QFormLayout;
class QLabel;
class QLayout;
class QPushButton;
class QWidget;

// Off and 2, 4, 8 and 16 samples, as far as `maxSamples` goes; each item's data is its count.
void AddSampleChoices(QComboBox& box, int maxSamples);
// Picks the largest choice that does not exceed `samples`.
void SelectSamples(QComboBox& box, int samples);

// The frame's items, in this order.
constexpr int AsTheViewItem = 0, FitTheBoxItem = 1;
void AddFrameChoices(QComboBox& box);

// Lays the dialog out: the settings beside the preview column, the file with its "Save as..."
// across the whole dialog (a path needs the room), OK and Cancel at the bottom right.
void LayOutPictureDialog(QWidget& dialog, QFormLayout* settings, QLayout* previewColumn, QLabel* file,
                         QPushButton* saveAs, QPushButton* ok, QPushButton* cancel);

// A picture for a preview: a transparent one shown over a chequer board, as image programs
// show it, an opaque one as it is.
QPixmap PreviewPixmap(const QImage& picture, bool transparent);
