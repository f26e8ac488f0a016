#pragma once
// Writing GIF files through giflib: the encoder's bytes go to an OutputFile, and giflib's errors
// and the file's become KubiqoError with a message a user can read.
#include <QString>
#include <functional>

struct GifFileType;
class OutputFile;

// giflib's message for an error code, or the code itself when giflib has none.
QString GifErrorText(int code);

// Throws KubiqoError with giflib's message when `result` is GIF_ERROR.
void CheckGif(const GifFileType* gif, int result);

// Opens an encoder on `file`, lets `encode` put the screen, extensions and image, closes the
// encoder and commits the file. A failed write is reported with the file's own message,
// whichever giflib call met it. Throws KubiqoError.
void EncodeGifFile(OutputFile& file, const std::function<void(GifFileType*)>& encode);

// The same a step at a time, for a file written as its parts come (an animation's frames).
class GifFileEncoder {
  public:
    // Opens giflib's encoder on `file`. Throws KubiqoError.
    explicit GifFileEncoder(OutputFile& file);
    // Closes an encoder left open; the file is not committed.
    ~GifFileEncoder();
    GifFileEncoder(const GifFileEncoder&) = delete;
    GifFileEncoder& operator=(const GifFileEncoder&) = delete;
    GifFileType* gif() const { return encoder; }
    // Throws KubiqoError when `result` is GIF_ERROR: the file's message when a write failed.
    void check(int result) const;
    // Ends the GIF and commits the file. Throws KubiqoError.
    void finish();

  private:
    struct Sink {
        OutputFile* file;
        bool writeFailed;
    };
    static int onWrite(GifFileType* gif, const unsigned char* data, int length);
    Sink sink;
    GifFileType* encoder = nullptr;
};
