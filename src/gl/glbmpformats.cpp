// The per-format readers and writers of TGLBMP.
#include "gl/glbmp.h"

// Each of these readers and writers returns false at once, without looking at the path or changing
// the object, so a caller sees every one of these formats as failed.
bool TGLBMP::LoadBMP(const QString&) { return false; }
bool TGLBMP::LoadJPG(const QString&) { return false; }
bool TGLBMP::LoadPNG(const QString&) { return false; }
bool TGLBMP::LoadTGA(const QString&) { return false; }
bool TGLBMP::LoadGIF(const QString&) { return false; }
bool TGLBMP::SaveBMP(const QString&) { return false; }
bool TGLBMP::SaveJPG(const QString&) { return false; }
bool TGLBMP::SavePNG(const QString&) { return false; }
bool TGLBMP::SaveGIF(const QString&) { return false; }
bool TGLBMP::SaveTGA(const QString&) { return false; }
