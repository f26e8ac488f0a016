/*
 * Draws into renderbuffers instead of a window and copies the colours back to memory. The
 * constructor looks up the entry points, checks the request against the context's limits and
 * builds one framebuffer, or two when multisampling: one to draw into and one to resolve into. The
 * caller then calls bind(), draws, and calls readPixels, whose three forms all end in readInto.
 * The framebuffer binding is state of the context and is changed by construction and reading
 * alike, so bind() has to come again before more drawing. The context has to be current
 * throughout, the destructor included.
 */
#include "scene/rendertarget.h"

#include "picture/kubiqoerror.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <QByteArray>
#include <algorithm>

// Framebuffer objects are not in OpenGL 1.1: their entry points are looked up at run time,
// under the core names first, then the EXT ones.
struct RenderTarget::Functions {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;

    // A function found under neither name stays null, which is what the two checks below test.
    // "glBindFramebuffer", for example, is tried again as "glBindFramebufferEXT".
    template <class F> static void resolve(const ProcResolver& lookup, F& function, const char* name) {
        void* address = lookup(name);
        if (!address) address = lookup((QByteArray(name) + "EXT").constData());
        function = reinterpret_cast<F>(address);
    }

    explicit Functions(const ProcResolver& lookup) {
        resolve(lookup, genFramebuffers, "glGenFramebuffers");
        resolve(lookup, deleteFramebuffers, "glDeleteFramebuffers");
        resolve(lookup, bindFramebuffer, "glBindFramebuffer");
        resolve(lookup, genRenderbuffers, "glGenRenderbuffers");
        resolve(lookup, deleteRenderbuffers, "glDeleteRenderbuffers");
        resolve(lookup, bindRenderbuffer, "glBindRenderbuffer");
        resolve(lookup, renderbufferStorage, "glRenderbufferStorage");
        resolve(lookup, renderbufferStorageMultisample, "glRenderbufferStorageMultisample");
        resolve(lookup, framebufferRenderbuffer, "glFramebufferRenderbuffer");
        resolve(lookup, checkFramebufferStatus, "glCheckFramebufferStatus");
        resolve(lookup, blitFramebuffer, "glBlitFramebuffer");
    }

    bool haveSingleSampled() const {
        return genFramebuffers && deleteFramebuffers && bindFramebuffer && genRenderbuffers &&
               deleteRenderbuffers && bindRenderbuffer && renderbufferStorage && framebufferRenderbuffer &&
               checkFramebufferStatus;
    }
    // Asked only when samples are wanted: a single-sampled target calls neither function, so both
    // may be null there.
    bool haveMultisampled() const { return renderbufferStorageMultisample && blitFramebuffer; }
};

namespace {
GLint integerLimit(GLenum name) {
    // A query that fails writes nothing, so an unknown name gives 0.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}
} // namespace

RenderLimits QueryRenderLimits() {
    GLint viewportLimits[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewportLimits);
    RenderLimits limits;
    // The picture has to fit both its storage and the viewport: renderbuffers up to 16384 with a
    // viewport up to 8192 give 8192.
    limits.maxWidth = std::min(integerLimit(GL_MAX_RENDERBUFFER_SIZE), viewportLimits[0]);
    limits.maxHeight = std::min(integerLimit(GL_MAX_RENDERBUFFER_SIZE), viewportLimits[1]);
    limits.maxSamples = std::max(0, integerLimit(GL_MAX_SAMPLES));
    return limits;
}

// A sample count of 1 or less is stored as 0, so `samples` by itself tells whether to multisample:
// 1 becomes 0, 4 stays 4.
RenderTarget::RenderTarget(const ProcResolver& resolve, int w, int h, int sampleCount)
    : gl(std::make_unique<Functions>(resolve)), width(w), height(h),
      samples(sampleCount > 1 ? sampleCount : 0) {
    // Comes before the first call through `gl`, since a missing entry point would be a call
    // through a null pointer.
    if (!gl->haveSingleSampled())
        throw KubiqoError(QStringLiteral("This OpenGL implementation has no framebuffer objects"));
    if (samples && !gl->haveMultisampled())
        throw RenderLimitError(QStringLiteral("This OpenGL implementation cannot render with multisampling"));

    const RenderLimits limits = QueryRenderLimits();
    const int maxWidth = limits.maxWidth, maxHeight = limits.maxHeight;
    if (width > maxWidth || height > maxHeight)
        throw RenderLimitError(
            QStringLiteral("%1x%2 is beyond the largest picture this OpenGL implementation "
                           "renders: %3x%4")
                .arg(width)
                .arg(height)
                .arg(maxWidth)
                .arg(maxHeight));
    const int maxSamples = limits.maxSamples;
    if (samples > maxSamples)
        throw RenderLimitError(
            QStringLiteral("%1 samples is beyond what this OpenGL implementation renders: at most %2")
                .arg(samples)
                .arg(maxSamples));

    drawFramebuffer = makeFramebuffer(samples);
    // Made last, so it is the one left bound when multisampling; drawing before bind() would miss
    // the multisampled framebuffer.
    if (samples) resolveFramebuffer = makeFramebuffer(0);
}

RenderTarget::~RenderTarget() {
    gl->bindFramebuffer(GL_FRAMEBUFFER, 0);
    for (GLuint framebuffer : {GLuint(drawFramebuffer), GLuint(resolveFramebuffer)})
        if (framebuffer) gl->deleteFramebuffers(1, &framebuffer);
    // The count is 2 for a single-sampled target and 4 for a multisampled one, so only names that
    // were generated are passed.
    if (renderbufferCount) gl->deleteRenderbuffers(renderbufferCount, renderbuffers);
}

// Makes a framebuffer of the target's size with its own colour and depth-stencil storage, and
// leaves it bound. A `sampleCount` of 0 gives plain storage, which the resolve framebuffer needs
// so that it can be read.
unsigned RenderTarget::makeFramebuffer(int sampleCount) {
    GLuint framebuffer = 0;
    gl->genFramebuffers(1, &framebuffer);
    gl->bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // The window's view draws into 8-bit RGBA with a 24-bit depth buffer and stencil: the same here.
    const std::pair<GLenum, GLenum> attachments[] = {{GL_COLOR_ATTACHMENT0, GL_RGBA8},
                                                     {GL_DEPTH_STENCIL_ATTACHMENT, GL_DEPTH24_STENCIL8}};
    for (const auto& [attachment, internalFormat] : attachments) {
        // Each framebuffer takes two places, so drawing and resolving together fill all four of
        // the array; another attachment or framebuffer needs a longer one.
        GLuint& renderbuffer = renderbuffers[renderbufferCount++];
        gl->genRenderbuffers(1, &renderbuffer);
        gl->bindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        if (sampleCount)
            gl->renderbufferStorageMultisample(GL_RENDERBUFFER, sampleCount, internalFormat, width, height);
        else
            gl->renderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
        gl->framebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, renderbuffer);
    }
    const GLenum status = gl->checkFramebufferStatus(GL_FRAMEBUFFER);
    // A size within the limits can still fail here, for want of memory or because the formats do
    // not go together, so the caller gets the same error type as for a size beyond them.
    if (glGetError() == GL_OUT_OF_MEMORY || status != GL_FRAMEBUFFER_COMPLETE)
        throw RenderLimitError(
            QStringLiteral("This OpenGL implementation cannot render %1x%2%3 (framebuffer status "
                           "0x%4)")
                .arg(width)
                .arg(height)
                .arg(sampleCount ? QStringLiteral(" with %1 samples").arg(sampleCount) : QString())
                .arg(status, 0, 16));
    return framebuffer;
}

void RenderTarget::bind() {
    gl->bindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer);
}

void RenderTarget::readPixels(std::vector<uint8_t>& rgba) {
    readPixels(rgba, 0, 0, width, height);
}

void RenderTarget::readPixels(PixelBlock& rgba) {
    // The product is taken in size_t: 30000 x 30000 x 4 is 3,600,000,000 bytes, more than a 32-bit
    // int holds.
    rgba.resize(size_t(width) * size_t(height) * 4);
    readInto(rgba.data(), 0, 0, width, height);
}

void RenderTarget::readPixels(std::vector<uint8_t>& rgba, int x, int y, int w, int h) {
    rgba.resize(size_t(w) * size_t(h) * 4);
    readInto(rgba.data(), x, y, w, h);
}

void RenderTarget::readInto(uint8_t* out, int x, int y, int w, int h) {
    GLuint source = drawFramebuffer;
    // glReadPixels cannot read a multisampled framebuffer, so the part is first resolved into the
    // single-sampled one. Source and destination rectangles are the same because a resolving blit
    // cannot scale, and x and y therefore hold for the read below too.
    if (resolveFramebuffer) {
        gl->bindFramebuffer(GL_READ_FRAMEBUFFER, drawFramebuffer);
        gl->bindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
        gl->blitFramebuffer(x, y, x + w, y + h, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        source = resolveFramebuffer;
    }
    gl->bindFramebuffer(GL_FRAMEBUFFER, source);
    // Pack state belongs to the context: a row length or skip set elsewhere would shift the rows
    // or write past the w x h x 4 bytes of `out`.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
}
