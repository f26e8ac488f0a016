#pragma once
// What every fuzz target shares: Qt started once, a private scratch folder, bytes into a file.
#include <QString>
#include <cstddef>
#include <cstdint>

// The application object a target runs under: the program's own kind, as what Qt reads may
// depend on it (the key store's values can hold pictures, which need a GUI application).
enum class FuzzApplication { Core, Gui };

// Starts the application (once; a GUI one on the offscreen platform) and makes the scratch folder.
void StartFuzzing(FuzzApplication kind = FuzzApplication::Core);

// A path in the scratch folder (on a RAM disk when there is one).
QString ScratchPath(const QString& name);

// Replaces the file's content with the bytes; aborts when that fails, as the run would be meaningless.
void WriteScratchFile(const QString& path, const uint8_t* data, size_t size);

// Runs one picture reader the ways the program does: the bytes as a file with the extension,
// read by PixelPicture::LoadFromFile and, but for JPEG, as a photo (transparency over white). A refusal
// (false or KubiqoError) is a correct answer.
void FuzzPictureReader(const char* extension, const uint8_t* data, size_t size);
