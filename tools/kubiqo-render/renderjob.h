#pragma once
// One run of kubiqo-render: read the project, load its photos, draw it offscreen with the
// window's draw routine and write the picture.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>
#include <stdexcept>

class OffscreenContext;
class PhaseTimer;
class TGLBMP;
struct Shot;
struct RenderOptions;

// Exit statuses of the tool.
enum RenderExit {
    ExitWritten = 0,
    ExitNotWritten = 1, // the output could not be written, or no OpenGL context at all
    ExitUsage = 2,
    ExitProjectUnreadable = 3,
    ExitPhotoUnreadable = 4,
    ExitBeyondLimit = 5,
};

// Runs the render; messages go to stderr. argc/argv are handed to the application object. Once
// the picture is written the process ends there (status ExitWritten) without taking the GL
// driver apart; otherwise the failure's status is returned.
int RunRender(const RenderOptions& options, int& argc, char** argv);

// Ends one job with an exit status and a message.
struct RenderFailure {
    int exitCode;
    QString message;
};

// How a job samples a photo's texture: with its smaller levels (smooth), and from how large a
// picture: a JPEG is decoded at a half, quarter or eighth of its size as long as its shorter
// side keeps at least leastSide pixels (0: whole).
struct TextureUse {
    bool withMipmaps = false;
    int leastSide = 0;
};

// The least side a shot's photos are decoded to when its textures are sampled smoothly: the
// picture's longer side (0, whole, for linear sampling, which shows every pixel of the photo as
// the window's view does). A face drawn no larger than the picture shows no more of a photo than
// that, and the texture's smaller levels would stand in for its full size anyway; a 24-megapixel
// photo in a full HD picture is decoded, uploaded and filtered at a quarter of its pixels.
int LeastPhotoSideOf(const Shot& shot);

// Where a job's photos come from: decoded for this run alone, or kept for the next jobs.
class JobPhotos {
  public:
    virtual ~JobPhotos() = default;
    // The texture of slot 0..3 (front, side, top, back), built in the current context: the photo
    // at `path`, or the slot's placeholder when `path` is empty (the back: nullptr, the front
    // shows there), as `use` asks. Owned by this object at least until the job ends. Throws
    // RenderFailure.
    virtual TGLBMP* slotTexture(size_t slot, const QString& path, const TextureUse& use) = 0;
    // A wrap cover's pixels, to be cut into back, spine and front. Throws RenderFailure.
    virtual const TGLBMP& wrapPicture(const QString& path) = 0;
    // Every texture of the job is built.
    virtual void texturesBuilt() {}
};

// The shot a job draws: a project's, or a batch row's, with the options on it: the look and the
// output, and the back photo, page edges and wrap cover, each in place of what the shot had.
Shot JobShot(Shot shot, const RenderOptions& options);

// The photos a shot shows: front, side, top, back, right, bottom, and the wrap cover, which gives the slots
// that show it (SlotShowsWrapCover) their pictures instead of a photo of their own.
struct JobPhotoPaths {
    QString photo[6];
    QString wrap;
    bool fromWrap[6] = {false, false, false, false, false, false};
};
JobPhotoPaths PhotoPathsOf(const Shot& shot);

struct SceneValues;
struct PictureRequest;
class PictureRowSink;

// A job made ready to draw in the current context: its picture's size checked against the
// implementation's limits (a video's made even first), its photos, a wrap cover's pieces and the
// page edges built as textures, the box fitted to its photos when --fit asks. Throws
// RenderFailure, RenderLimitError and KubiqoError.
class JobDrawing {
  public:
    JobDrawing(const Shot& shot, const RenderOptions& options, OffscreenContext& context, JobPhotos& photos);
    ~JobDrawing();
    JobDrawing(const JobDrawing&) = delete;
    JobDrawing& operator=(const JobDrawing&) = delete;
    // The shot as drawn: the job's, fitted.
    const Shot& shot() const;
    // The picture asked for: size, samples, transparency, frame.
    const PictureRequest& request() const;
    // Draws a scene of the shot (the still's, or a turntable's frame) with the job's textures.
    void draw(const SceneValues& scene, const PictureRequest& request, PictureRowSink& rows) const;

  private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};

// Draws one job's shot in the current context and writes its picture (or its turntable) as
// options.outputName says; of the options it takes only where the picture goes and the instructions for
// drawing it
// (--fit, --spine, --thumbnail). The single run and the batch both draw through this.
// Throws RenderFailure, RenderLimitError and KubiqoError.
void RenderJobPicture(const Shot& shot, const RenderOptions& options, OffscreenContext& context,
                      JobPhotos& photos, PhaseTimer& timer);
// The photo of a slot (placeholder when `path` is empty; nullptr for an empty back, right or bottom), decoded
// with its pixels. Throws RenderFailure.
std::unique_ptr<TGLBMP> LoadJobPhoto(size_t slot, const QString& path, int leastSide = 0);
// A note line on standard error for each photo of a project found somewhere other than where
// the project named it.
void PrintPhotoNotes(const QStringList& notes, const QString& prefix = QString());
