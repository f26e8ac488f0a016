/*
 * Encodes and decodes property values as one tag byte followed by a payload, with multi-byte
 * numbers low byte first. The writer appends to its buffer and picks the integer width or text
 * form that suits the value. The reader moves a position through its data and throws KubiqoError
 * when bytes run out or a tag does not fit the request. Floats travel as 10-byte extended values,
 * converted with integer arithmetic alone, so no wide float type of the machine is needed.
 */
#include "project/filervalues.h"

#include "picture/kubiqoerror.h"

#include <cstring>

namespace {

const char* const StreamReadError = "Stream read error";
const char* const InvalidPropertyValue = "Invalid property value";

// Exponents are stored with a bias added: 1.0 has the exponent field 127 as a float and 16383 as
// an extended value.
constexpr int ExtendedBias = 16383;
constexpr int FloatBias = 127;
constexpr uint16_t ExtendedMaxExponent = 0x7FFF;
// The extended format stores the leading 1 of the significand in bit 63, where a float leaves it
// implied.
constexpr uint64_t IntegerBit = uint64_t(1) << 63;

uint32_t floatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Gives the index of the top set bit, or -1 for zero: 0x400000 gives 22. Callers shift by 63 minus
// the result, so they rule out zero first.
int highestBit(uint64_t value) {
    int bit = -1;
    while (value) {
        value >>= 1;
        ++bit;
    }
    return bit;
}

ExtendedBytes packExtended(uint64_t significand, uint16_t signAndExponent) {
    ExtendedBytes bytes{};
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(significand >> (8 * i));
    bytes[8] = uint8_t(signAndExponent);
    bytes[9] = uint8_t(signAndExponent >> 8);
    return bytes;
}

// Keeps the top `keep` bits of a normalised 64-bit significand (1..24), rounding the rest
// to nearest with ties to even. The result may carry into bit `keep`.
uint32_t roundSignificand(uint64_t significand, int keep) {
    // With keep in 1..24 this is 40..63, so none of the shifts below reaches the full width of 64,
    // which would be undefined.
    const int dropped = 64 - keep;
    uint64_t kept = significand >> dropped;
    const uint64_t rest = significand & ((uint64_t(1) << dropped) - 1);
    const uint64_t half = uint64_t(1) << (dropped - 1);
    // On a tie only an odd value moves up: keeping 1 bit of binary 11 followed by zeros leaves a
    // rest of exactly half, and 1 becomes 2.
    if (rest > half || (rest == half && (kept & 1))) ++kept;
    return uint32_t(kept);
}

// A finite, non-zero magnitude: normalised significand (top bit set) times 2^exponent.
uint32_t roundMagnitudeToFloatBits(uint64_t significand, int exponent) {
    constexpr uint32_t InfinityBits = 0x7F800000;
    if (exponent > 127) return InfinityBits;
    if (exponent >= -126) {
        uint32_t mantissa = roundSignificand(significand, 24);
        if (mantissa >> 24) { // rounded up to the next power of two
            mantissa >>= 1;
            ++exponent;
        }
        // Checked again because the carry may have raised the exponent from 127 to 128, one past
        // the largest finite float.
        if (exponent > 127) return InfinityBits;
        // The mask drops the leading 1 that a float leaves implied; for 1.0 only 127 << 23
        // remains, which is 0x3F800000.
        return uint32_t(exponent + FloatBias) << 23 | (mantissa & 0x7FFFFF);
    }
    // Denormal range: the unit in the last place is 2^-149.
    const int keep = exponent + 150;
    // Exponent -127 keeps 23 bits, -149 keeps one and -150 none. Anything lower is less than half
    // the smallest denormal and rounds to zero.
    if (keep < 0) return 0;
    if (keep == 0) // between 2^-150 and 2^-149: exactly half rounds to even (zero)
        return significand > IntegerBit ? 1 : 0;
    // A carry into bit 23 gives the smallest normal, which these bits already encode.
    return roundSignificand(significand, keep);
}

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; unassigned codes map to the C1 controls
// as Windows itself does.
constexpr char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool isAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// The 8-bit string tags do not say which encoding was used, so valid UTF-8 wins and other bytes
// are read as Windows-1252. C3 A9 and a lone E9 both give U+00E9, the first as UTF-8, the second
// by the fallback.
QString eightBitText(const QByteArray& bytes) {
    return IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : FromWindows1252(bytes);
}

} // namespace

// Widening loses nothing: the 24 significant bits of a float fit into 64, so ExtendedToFloat
// returns every finite value unchanged. The shift by 40 puts the top fraction bit, bit 22, at bit
// 62, just below the integer bit.
ExtendedBytes FloatToExtended(float value) {
    const uint32_t bits = floatBits(value);
    const uint16_t sign = (bits >> 31) ? 0x8000 : 0;
    const int exponent = int(bits >> 23) & 0xFF;
    const uint64_t mantissa = bits & 0x7FFFFF;
    if (exponent == 0xFF) // infinity or NaN; a NaN keeps its payload
        return packExtended(IntegerBit | mantissa << 40, sign | ExtendedMaxExponent);
    if (exponent != 0)
        return packExtended(IntegerBit | mantissa << 40,
                            sign | uint16_t(exponent - FloatBias + ExtendedBias));
    // Zero has no leading 1, so the integer bit stays clear; the sign is kept, and -0.0 survives.
    if (mantissa == 0) return packExtended(0, sign);
    // Denormal single: value = mantissa * 2^-149, normal in the wider format.
    const int top = highestBit(mantissa);
    // For the smallest denormal, mantissa 1, top is 0: the bit moves to position 63 and the
    // exponent field becomes 16234.
    return packExtended(mantissa << (63 - top), sign | uint16_t(top - 149 + ExtendedBias));
}

// Narrows with rounding to nearest: magnitudes too large for a float become infinity, those too
// small become zero, and both keep their sign.
float ExtendedToFloat(const ExtendedBytes& bytes) {
    uint64_t significand = 0;
    for (int i = 0; i < 8; ++i)
        significand |= uint64_t(bytes[i]) << (8 * i);
    const uint16_t signAndExponent = uint16_t(bytes[8] | bytes[9] << 8);
    const uint32_t sign = (signAndExponent & 0x8000) ? 0x80000000u : 0;
    const int exponent = signAndExponent & ExtendedMaxExponent;

    if (exponent == ExtendedMaxExponent) {
        const uint64_t fraction = significand & ~IntegerBit;
        if (fraction == 0) return floatFromBits(sign | 0x7F800000);
        // Quiet NaN with as much of the payload as fits.
        return floatFromBits(sign | 0x7FC00000 | uint32_t(fraction >> 40));
    }
    // highestBit would give -1 here and the shift below would be 64, so zero has to leave first.
    if (significand == 0) return floatFromBits(sign);
    // Denormals and pseudo-denormals (exponent 0) scale like exponent 1.
    const int effectiveExponent = exponent == 0 ? 1 : exponent;
    const int top = highestBit(significand);
    const uint64_t normalised = significand << (63 - top);
    // Each place the significand moves up takes one from the exponent, so the value stays the
    // same. Bit 62 alone with exponent field 16384 shifts by one and gives 0, which is 1.0 again.
    const int unbiased = effectiveExponent - ExtendedBias - (63 - top);
    return floatFromBits(sign | roundMagnitudeToFloatBits(normalised, unbiased));
}

QString FromWindows1252(const QByteArray& bytes) {
    // Each byte becomes exactly one UTF-16 unit, so the final length is known and the loop fills
    // every place.
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uint8_t b = uint8_t(bytes[i]);
        text[i] = (b >= 0x80 && b <= 0x9F) ? QChar(Cp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

bool IsValidUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const uint8_t lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length;
        uint32_t codePoint, smallest;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, codePoint = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, codePoint = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, codePoint = lead & 0x07, smallest = 0x10000;
        } else {
            // A continuation byte without a lead (80..BF) or a lead from F8 up cannot start a
            // character.
            return false;
        }
        // Must come before the continuation bytes are read, or a sequence cut off at the end would
        // be read past the data.
        if (size - i < length) return false;
        for (int k = 1; k < length; ++k) {
            const uint8_t next = p[i + k];
            if ((next & 0xC0) != 0x80) return false;
            codePoint = codePoint << 6 | (next & 0x3F);
        }
        // Refuses overlong forms, values past the end of Unicode and surrogates. C0 AF decodes to
        // 0x2F, below the 0x80 that two bytes must reach, so it fails.
        if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// ---- Writer ----

void FilerWriter::writeByte(uint8_t value) {
    buffer.append(char(value));
}

void FilerWriter::writeLittleEndian(uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
        writeByte(uint8_t(value >> (8 * i)));
}

// Takes the narrowest form that holds the value: with the tag, 127 needs two bytes, 128 three and
// 40000 five. readInteger accepts all three widths.
void FilerWriter::writeInteger(int32_t value) {
    if (value >= -128 && value <= 127)
        writeInt8(int8_t(value));
    else if (value >= -32768 && value <= 32767)
        writeInt16(int16_t(value));
    else
        writeInt32(value);
}

void FilerWriter::writeFloat(float value) {
    writeExtended(FloatToExtended(value));
}

void FilerWriter::writeText(const QString& text) {
    if (!text.isValidUtf16()) { // an unpaired surrogate has no UTF-8 form; keep the code units
        writeWideString(text);
        return;
    }
    if (!isAscii(text)) {
        writeUtf8String(text);
        return;
    }
    // Only ASCII gets this far, so the conversion loses nothing and one character is one byte. A
    // short string counts its length in one byte, hence the limit of 255.
    const QByteArray ascii = text.toLatin1();
    if (ascii.size() < 256)
        writeShortString(ascii);
    else
        writeLongString(ascii);
}

void FilerWriter::writeInt8(int8_t value) {
    writeByte(FilerTag::Int8);
    writeByte(uint8_t(value));
}

void FilerWriter::writeInt16(int16_t value) {
    writeByte(FilerTag::Int16);
    writeLittleEndian(uint16_t(value), 2);
}

void FilerWriter::writeInt32(int32_t value) {
    writeByte(FilerTag::Int32);
    writeLittleEndian(uint32_t(value), 4);
}

void FilerWriter::writeExtended(const ExtendedBytes& value) {
    writeByte(FilerTag::Extended);
    buffer.append(reinterpret_cast<const char*>(value.data()), qsizetype(value.size()));
}

void FilerWriter::writeShortString(const QByteArray& bytes) {
    // Cuts longer input so that the count byte and the payload agree; writeText sends longer text
    // to writeLongString instead.
    const QByteArray text = bytes.left(255);
    writeByte(FilerTag::String);
    writeByte(uint8_t(text.size()));
    buffer.append(text);
}

void FilerWriter::writeLongString(const QByteArray& bytes) {
    writeByte(FilerTag::LString);
    writeLittleEndian(uint32_t(bytes.size()), 4);
    buffer.append(bytes);
}

void FilerWriter::writeWideString(const QString& text) {
    writeByte(FilerTag::WString);
    // The count is in UTF-16 units, not bytes, so the payload is twice as long; readText doubles
    // it again.
    writeLittleEndian(uint32_t(text.size()), 4);
    for (QChar c : text)
        writeLittleEndian(c.unicode(), 2);
}

void FilerWriter::writeUtf8String(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    writeByte(FilerTag::Utf8String);
    // Counts the encoded bytes, not the characters: a text of one U+00E9 writes 2.
    writeLittleEndian(uint32_t(utf8.size()), 4);
    buffer.append(utf8);
}

// ---- Reader ----

void FilerReader::require(uint64_t count) const {
    // Compares in 64 bits without a sign, so a 4-byte length, even doubled for a wide string,
    // cannot wrap round and pass. A throw here leaves the position as it was, though a tag read
    // earlier stays consumed.
    if (count > uint64_t(remaining())) throw KubiqoError(StreamReadError);
}

uint8_t FilerReader::readByte() {
    require(1);
    return uint8_t(data[pos++]);
}

uint64_t FilerReader::readLittleEndian(int size) {
    require(uint64_t(size));
    uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= uint64_t(uint8_t(data[pos++])) << (8 * i);
    return value;
}

QByteArray FilerReader::readBytes(uint64_t count) {
    require(count); // before anything is allocated: a huge length costs nothing
    QByteArray bytes = data.mid(pos, qsizetype(count));
    pos += qsizetype(count);
    return bytes;
}

ExtendedBytes FilerReader::readExtended() {
    require(10);
    ExtendedBytes bytes{};
    for (auto& b : bytes)
        b = uint8_t(data[pos++]);
    return bytes;
}

int32_t FilerReader::readInteger() {
    switch (readByte()) {
    case FilerTag::Int8:
        return int8_t(readByte());
    case FilerTag::Int16:
        // The signed type has to match the stored width for the sign to survive: FE FF reads as
        // 0xFFFE and becomes -2.
        return int16_t(uint16_t(readLittleEndian(2)));
    case FilerTag::Int32:
        return int32_t(uint32_t(readLittleEndian(4)));
    default:
        throw KubiqoError(InvalidPropertyValue);
    }
}

float FilerReader::readFloat() {
    if (readByte() == FilerTag::Extended) return ExtendedToFloat(readExtended());
    // Safe to step back because readByte has just moved forward by one. Whole numbers beyond 2^24
    // may round: 16777217 comes back as 16777216.
    --pos; // put the tag back: the value is an integer
    return float(readInteger());
}

// Looks at the tag without consuming it, then lets the matching reader take the whole value and
// drops the result. An unknown tag ends in readInteger, which throws.
void FilerReader::skipValue() {
    require(1);
    switch (uint8_t(data[pos])) {
    case FilerTag::Extended:
        readFloat();
        break;
    case FilerTag::String:
    case FilerTag::LString:
    case FilerTag::WString:
    case FilerTag::Utf8String:
        readText();
        break;
    default:
        readInteger();
    }
}

QString FilerReader::readText() {
    switch (readByte()) {
    case FilerTag::String:
        // The inner call takes the length byte first, then the outer one takes that many bytes.
        return eightBitText(readBytes(readByte()));
    case FilerTag::LString:
        return eightBitText(readBytes(readLittleEndian(4)));
    case FilerTag::WString: {
        const uint64_t units = readLittleEndian(4);
        // Checks the doubled length against the data before the text is allocated, so a false
        // count throws first.
        const QByteArray bytes = readBytes(units * 2);
        QString text(qsizetype(units), Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(uint16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8));
        return text;
    }
    case FilerTag::Utf8String:
        // This tag states its encoding, so there is no fallback to Windows-1252 as with the two
        // 8-bit forms.
        return QString::fromUtf8(readBytes(readLittleEndian(4)));
    default:
        throw KubiqoError(InvalidPropertyValue);
    }
}
