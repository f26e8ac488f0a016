// The window's QImage forms of the scene's pictures; the routines they build on work on plain
// rows, as kubiqo-render uses them.
#include "picture/codecfiles.h"
#include "picture/kubiqoerror.h"
#include "picture/picturefiles.h"
#include "project/projectview.h"
#include "scene/rendertarget.h"
#include "scene/scenepicture.h"

#include <QColor>
#include <QImage>
#include <cstring>

namespace {

// A whole picture, top row first, from the rows as they come.
class CollectedPicture : public PictureRowSink {
  public:
    // Keeps a reference, so the picture must outlive the sink.
    explicit CollectedPicture(QImage& picture) : picture(picture) {}
    bool bottomUp() const override { return false; }
    // Rows may arrive in several batches: next carries on where the last call stopped, and rows
    // beyond the picture's height are dropped.
    void putRows(const uint8_t* rows, std::ptrdiff_t stride, int count) override {
        // Only the pixels are copied, 4 bytes each; stride may be larger, since it only steps
        // through the source.
        const size_t bytes = size_t(picture.width()) * 4;
        for (int y = 0; y < count && next < picture.height(); ++y, ++next)
            std::memcpy(picture.scanLine(next), rows + y * stride, bytes);
    }

  private:
    QImage& picture;
    int next = 0;
};

} // namespace

// The limits and the size are checked before the image is allocated. The overload taking a sink
// then does the rendering and fills the image through collected; if it throws, the partly filled
// image is discarded.
QImage RenderScenePicture(const SceneValues& scene, const SceneTextures& textures,
                          const PictureRequest& request, const PictureRenderHooks& hooks) {
    CheckPictureRequest(request, QueryRenderLimits());
    const int width = request.size.width(), height = request.size.height();
    CheckPictureSize(uint64_t(width), uint64_t(height));
    QImage picture(width, height, QImage::Format_RGBA8888);
    if (picture.isNull())
        throw KubiqoError(QStringLiteral("Not enough memory for a picture of %1x%2").arg(width).arg(height));
    CollectedPicture collected(picture);
    RenderScenePicture(scene, textures, request, hooks, collected);
    return picture;
}

// Converts the toolkit-free placeholder into a QImage of one colour, taking the three rgb bytes as
// red, green and blue.
QImage SlotPlaceholder(int slot) {
    const SlotPlaceholderPicture placeholder = SlotPlaceholderOf(slot);
    QImage picture(placeholder.width, placeholder.height, QImage::Format_RGB888);
    picture.fill(QColor(placeholder.rgb[0], placeholder.rgb[1], placeholder.rgb[2]));
    return picture;
}
