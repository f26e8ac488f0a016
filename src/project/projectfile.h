#pragma once
// The project file: 21 tagged values in the binary value encoding of the original filer
// classes, no header. Encoding and decoding only; the main window applies the values.
#include "shot/shot.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

// Whether the record has anything for the block after value 21.
bool HasProjectAdditions(const Shot& record);

// The current file version; a file with a higher one is refused.
constexpr int ProjectFileVersion = 11;

// Writes ProjectFileVersion as value 1 whatever record.Version holds.
QByteArray EncodeProject(const Shot& record);
// Reads all 21 values. Throws KubiqoError("Stream read error") when the data ends inside a value
// and KubiqoError("Invalid property value") for a wrong tag. A version above 11 is returned as
// read (after value 1 only; the other fields keep their defaults) so the caller can refuse it.
// Nothing is returned on an error, so a damaged file never half-applies.
// After value 21 the block of additions is read when it is there; anything else there is
// ignored. A damaged block, or one of a later version than this program reads, leaves the
// additions at their defaults and says why in `additionsProblem`; the 21 values still apply.
Shot DecodeProject(const QByteArray& bytes, QString* additionsProblem = nullptr);

// The block's mark and the version of its layout this program writes and reads.
inline constexpr char ProjectAdditionsMark[] = "KubiqoAdditions";
constexpr int ProjectAdditionsVersion = 1;
