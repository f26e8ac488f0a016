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
