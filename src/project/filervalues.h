#pragma once
// The tagged binary value encoding of the project file: one tag byte, then the payload,
// numbers little-endian. Integers, 80-bit extended floats and four kinds of text.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace FilerTag {
constexpr uint8_t Int8 = 0x02;
constexpr uint8_t Int16 = 0x03;
constexpr uint8_t Int32 = 0x04;
constexpr uint8_t Extended = 0x05;
constexpr uint8_t String = 0x06;     // 1-byte length, 8-bit text
constexpr uint8_t LString = 0x0C;    // 4-byte length, 8-bit text
constexpr uint8_t WString = 0x12;    // 4-byte length in UTF-16 code units, UTF-16LE
constexpr uint8_t Utf8String = 0x14; // 4-byte length in bytes, UTF-8
} // namespace FilerTag

// The 10 bytes of an x87 extended value: 64-bit significand with explicit integer bit,
// then 15-bit exponent (bias 16383) and the sign in bit 15.
using ExtendedBytes = std::array<uint8_t, 10>;

// Exact: every single-precision value (denormals, infinities and NaN included) fits.
ExtendedBytes FloatToExtended(float value);
// Rounds to nearest, ties to even; overflows to infinity, underflows to denormals or zero.
float ExtendedToFloat(const ExtendedBytes& bytes);

// Windows-1252 to Unicode, for 8-bit text from files made on Windows.
QString FromWindows1252(const QByteArray& bytes);
// Strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const QByteArray& bytes);

class FilerWriter {
  public:
    // Smallest of 0x02, 0x03, 0x04 that holds the value.
    void writeInteger(int32_t value);
    // Always 0x05.
    void writeFloat(float value);
    // ASCII (or empty) text as 0x06 / 0x0C, other well-formed text as 0x14; text with an unpaired
    // surrogate (read from a 0x12 value) as 0x12, which alone keeps it unchanged.
    void writeText(const QString& text);

    // One writer per tag, for callers (and tests) that need a particular form.
    void writeInt8(int8_t value);
    void writeInt16(int16_t value);
    void writeInt32(int32_t value);
    void writeExtended(const ExtendedBytes& value);
    void writeShortString(const QByteArray& bytes); // at most 255 bytes
    void writeLongString(const QByteArray& bytes);
    void writeWideString(const QString& text);
    void writeUtf8String(const QString& text);

    const QByteArray& bytes() const { return buffer; }

  private:
    void writeByte(uint8_t value);
    void writeLittleEndian(uint64_t value, int size);
    QByteArray buffer;
};

// Reads values from a buffer (shared, not copied). Throws KubiqoError("Stream read error") when the
// data ends inside a value and KubiqoError("Invalid property value") for a tag of the wrong kind.
class FilerReader {
  public:
    explicit FilerReader(const QByteArray& data) : data(data) {}

    // Tags 0x02, 0x03, 0x04, sign-extended.
    int32_t readInteger();
    // Tag 0x05, rounded to single precision; any other tag is read as an integer.
    float readFloat();
    // Tags 0x06, 0x0C (UTF-8 when valid, else Windows-1252), 0x12 (UTF-16LE), 0x14 (UTF-8).
    QString readText();
    // Passes over one value of any of the tags above.
    void skipValue();

    qsizetype position() const { return pos; }
    qsizetype remaining() const { return data.size() - pos; }

  private:
    uint8_t readByte();
    uint64_t readLittleEndian(int size);
    QByteArray readBytes(uint64_t count);
    ExtendedBytes readExtended();
    void require(uint64_t count) const;
    QByteArray data;
    qsizetype pos = 0;
};
