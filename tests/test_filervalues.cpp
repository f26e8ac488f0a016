/*
 * Pins down the byte format of stored property values: a tag byte, then a little-endian payload,
 * for integers, floats and text. Values go through a fresh writer, the resulting bytes are
 * compared with literals written in hex, and a reader turns them back into the value. Checking
 * that nothing remains after a read matters as much as the value, since a reader that stops short
 * would misread whatever follows. Other cases feed hand-made bytes straight to the reader to cover
 * forms the writer doesn't choose, and broken input, where the error message is compared.
 */
#include "picture/kubiqoerror.h"
#include "project/filervalues.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Digits rather than raw literals, because the data is full of zero bytes that would end a C
// string. fromHex skips characters that aren't hex digits, so a typo shortens the data instead of
// failing.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// A null string means nothing was thrown, so it can't match a non-empty expected message.
// Exceptions of other types pass through and fail the test.
QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const KubiqoError& error) {
        return error.message();
    }
    return QString();
}

// Comparing bits tells -0.0 from 0.0, which == treats as equal.
uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatOf(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Builds the ten bytes independently of the code under test: significand first, low byte first,
// then sign and exponent. 30 is 1.875 * 2^4, so the significand is 0xF000000000000000 with its
// leading 1 stored, and the exponent is 16383 + 4 = 0x4003.
ExtendedBytes extended(uint64_t significand, uint16_t signAndExponent) {
    ExtendedBytes bytes{};
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(significand >> (8 * i));
    bytes[8] = uint8_t(signAndExponent);
    bytes[9] = uint8_t(signAndExponent >> 8);
    return bytes;
}

QByteArray written(const std::function<void(FilerWriter&)>& write) {
    FilerWriter writer;
    write(writer);
    return writer.bytes();
}

} // namespace

TEST(FilerIntegers, SmallestTagAtEveryBoundaryAndBack) {
    struct Case {
        int32_t value;
        const char* bytes;
    };
    // Tags 02, 03 and 04 carry one, two and four signed bytes. 128 no longer fits a signed byte
    // and becomes 03 80 00, while -128 still fits. There is no three-byte form, so 0xFFFFFF takes
    // four.
    const Case cases[] = {
        {0, "0200"},
        {127, "027f"},
        {-128, "0280"},
        {128, "038000"},
        {-129, "037fff"},
        {32767, "03ff7f"},
        {-32768, "030080"},
        {32768, "0400800000"},
        {-32769, "04ff7fffff"},
        {0xFFFFFF, "04ffffff00"},
        {std::numeric_limits<int32_t>::min(), "0400000080"},
        {std::numeric_limits<int32_t>::max(), "04ffffff7f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const QByteArray bytes = written([&](FilerWriter& w) { w.writeInteger(c.value); });
        EXPECT_EQ(bytes.toHex(), QByteArray(c.bytes));
        FilerReader reader(bytes);
        EXPECT_EQ(reader.readInteger(), c.value);
        EXPECT_EQ(reader.remaining(), 0);
    }
}

TEST(FilerIntegers, WiderTagsAreSignExtendedAndOtherTagsRefused) {
    // Without sign extension ffff would read as 65535.
    EXPECT_EQ(FilerReader(hex("03ffff")).readInteger(), -1);
    EXPECT_EQ(FilerReader(hex("04feffffff")).readInteger(), -2);
    // The reader accepts a wider tag than the value needs, though the writer wouldn't produce it.
    EXPECT_EQ(FilerReader(hex("030500")).readInteger(), 5);
    // The first entry is a complete 30.0: a float is refused as an integer even when its value is
    // whole.
    for (const char* bytes : {"0500000000000000f00340", "0600", "07", "00", "ff00000000"}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(errorOf([&] { FilerReader(hex(bytes)).readInteger(); }), "Invalid property value");
    }
}

TEST(FilerFloats, WidenedExactly) {
    struct Case {
        float value;
        uint64_t significand;
        uint16_t signAndExponent;
    };
    // Widening rebiases the exponent from 127 to 16383 and moves the significand to the top of 64
    // bits. Denormals gain a leading 1: 0x00400001 has its top bit at 22, so it shifts left by 41
    // and gets exponent -127.
    const Case cases[] = {
        {0.0f, 0, 0x0000},
        {-0.0f, 0, 0x8000},
        {1.0f, 0x8000000000000000, 0x3FFF},
        {30.0f, 0xF000000000000000, 0x4003},
        {-30.0f, 0xF000000000000000, 0xC003},
        {FLT_MIN, 0x8000000000000000, 16383 - 126},
        {FLT_MAX, 0xFFFFFF0000000000, 16383 + 127},
        {floatOf(1), 0x8000000000000000, 16383 - 149},          // smallest denormal
        {floatOf(0x00400001), 0x8000020000000000, 16383 - 127}, // denormal, normalised
        {-floatOf(0x007FFFFF), 0xFFFFFE0000000000, 0x8000 | (16383 - 127)},
        {INFINITY, 0x8000000000000000, 0x7FFF},
        {-INFINITY, 0x8000000000000000, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FloatToExtended(c.value), extended(c.significand, c.signAndExponent));
        EXPECT_EQ(bitsOf(ExtendedToFloat(FloatToExtended(c.value))), bitsOf(c.value));
    }
}

TEST(FilerFloats, NaNStaysNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ExtendedBytes wide = FloatToExtended(nan);
    // The mask leaves out the sign, which is not fixed for a NaN.
    EXPECT_EQ(wide[9] & 0x7F, 0x7F);
    EXPECT_EQ(wide[8], 0xFF);
    EXPECT_TRUE(std::isnan(ExtendedToFloat(wide)));
    // A signalling NaN with its only payload bit low must not turn into infinity.
    EXPECT_TRUE(std::isnan(ExtendedToFloat(FloatToExtended(floatOf(0x7F800001)))));
    // The lowest bit is among the 40 that narrowing drops; cutting it off without a check would
    // leave the pattern of infinity.
    EXPECT_TRUE(std::isnan(ExtendedToFloat(extended(0x8000000000000001, 0x7FFF))));
}

TEST(FilerFloats, ReadingRoundsToNearestEven) {
    const uint64_t one = 0x8000000000000000;
    // A single keeps 24 of the 64 significand bits, so its last place is bit 40 and half of it is
    // bit 39.
    const uint64_t halfUlp = uint64_t(1) << 39; // half of a single's last place at this scale
    struct Case {
        const char* what;
        ExtendedBytes bytes;
        uint32_t expectedBits;
    };
    // Ties go to the even neighbour: 1 + 1.5 ulp lies between 1 and 2 ulps and gives 2. Below
    // FLT_MIN the last place stays at 2^-149, so 2^-140 is 1 << 9 and 2^-150 is a tie that falls
    // to zero. A round-up may carry into the exponent, which is how the largest values reach
    // infinity.
    const Case cases[] = {
        {"1 + half ulp ties to even 1", extended(one | halfUlp, 0x3FFF), 0x3F800000},
        {"1 + 3 half ulps ties to even 1+2ulp", extended(one | 3 * halfUlp, 0x3FFF), 0x3F800002},
        {"just above half rounds up", extended(one | (halfUlp + 1), 0x3FFF), 0x3F800001},
        {"just below half rounds down", extended(one | (halfUlp - 1), 0x3FFF), 0x3F800000},
        {"all ones carries into the exponent", extended(~uint64_t(0), 0x3FFF), 0x40000000},
        {"above FLT_MAX by half ulp rounds to inf", extended(0xFFFFFF8000000000, 16383 + 127), 0x7F800000},
        {"just below that stays FLT_MAX", extended(0xFFFFFF7FFFFFFFFF, 16383 + 127), 0x7F7FFFFF},
        {"far above the range", extended(one, 0x7FFE), 0x7F800000},
        {"negative overflow", extended(one, 0xFFFE), 0xFF800000},
        {"denormal exact", extended(one, 16383 - 140), 1u << 9},
        {"half of the smallest denormal ties to zero", extended(one, 16383 - 150), 0},
        {"above half of the smallest denormal", extended(one | 1, 16383 - 150), 1},
        {"1.5 smallest denormals ties to 2", extended(0xC000000000000000, 16383 - 149), 2},
        {"far below the range", extended(one, 1), 0},
        {"negative underflow keeps the sign", extended(one, 0x8001), 0x80000000},
        {"largest denormal rounds up to FLT_MIN", extended(0xFFFFFF0000000000, 16383 - 127), 0x00800000},
        {"extended denormal", extended(1, 0), 0},
        {"pseudo-denormal", extended(one, 0), 0},
        {"unnormal zero", extended(0, 0x3FFF), 0},
        {"exponent 0 zero, negative", extended(0, 0x8000), 0x80000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bitsOf(ExtendedToFloat(c.bytes)), c.expectedBits);
    }
}

TEST(FilerFloats, WrittenWithTag05AndIntegerTagsReadAsIntegers) {
    EXPECT_EQ(written([](FilerWriter& w) { w.writeFloat(30.0f); }).toHex(), "0500000000000000f00340");
    EXPECT_EQ(written([](FilerWriter& w) { w.writeFloat(-30.0f); }).toHex(), "0500000000000000f003c0");
    struct Case {
        const char* bytes;
        float value;
    };
    // Whole numbers may be stored in the shorter integer forms, so reading a float has to accept
    // them: e2 ff is -30.
    for (const Case& c : {Case{"021e", 30.0f}, Case{"03e2ff", -30.0f}, Case{"04a0860100", 100000.0f}}) {
        SCOPED_TRACE(c.bytes);
        FilerReader reader(hex(c.bytes));
        EXPECT_EQ(reader.readFloat(), c.value);
        EXPECT_EQ(reader.remaining(), 0);
    }
    EXPECT_EQ(errorOf([] { FilerReader(hex("0600")).readFloat(); }), "Invalid property value");
    // The tag is right but three of the ten bytes are there, hence the other message.
    EXPECT_EQ(errorOf([] { FilerReader(hex("05000000")).readFloat(); }), "Stream read error");
}

TEST(FilerText, WrittenFormsAndReadBack) {
    const QString longAscii(300, QChar('a'));
    const QString nonAscii = QString::fromUtf8("C:\\Fotos\\Bäume €.jpg");
    struct Case {
        QString text;
        QByteArray prefix; // tag and length
    };
    // ASCII uses 06 with a one-byte length up to 255 characters, then 0c with a four-byte length:
    // 300 is 2c 01 00 00. Other text goes out as UTF-8 under 14, counted in bytes. A lone
    // surrogate has no UTF-8 form, so such text falls back to UTF-16 under 12, counted in 16-bit
    // units.
    const Case cases[] = {
        {QString(), hex("0600")},
        {"C:\\Out\\", hex("0607")},
        {QString(255, QChar('b')), hex("06ff")},
        {QString(256, QChar('c')), hex("0c00010000")},
        {longAscii, hex("0c2c010000")},
        {nonAscii, hex("14") + QByteArray::fromHex("17000000")},      // 20 chars, 23 UTF-8 bytes
        {QString::fromUtf8("😀 ok"), hex("1407000000")},               // a surrogate pair is UTF-8
        {QString("a") + QChar(0xDFF9) + QChar(0), hex("1203000000")}, // lone low surrogate
        {QString(QChar(0xD83D)), hex("1201000000")},                  // lone high surrogate at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(20).toStdString());
        const QByteArray bytes = written([&](FilerWriter& w) { w.writeText(c.text); });
        // Just the tag and length are compared here; the read below covers the characters.
        EXPECT_EQ(bytes.left(c.prefix.size()).toHex(), c.prefix.toHex());
        FilerReader reader(bytes);
        EXPECT_EQ(reader.readText(), c.text);
        EXPECT_EQ(reader.remaining(), 0);
    }
}

TEST(FilerText, ReadsEveryTextTag) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QString text;
    };
    // Tags 06 and 0c don't name their encoding: bytes that are valid UTF-8 are read as such, the
    // rest as Windows-1252. c3 a9 gives é, but in e9 80 41 the sequence begun by e9 is broken by
    // 41, so each byte becomes one character. The UTF-8 check must be strict, or c0 af would turn
    // into a slash.
    const Case cases[] = {
        {"wide string", hex("1202000000") + hex("e900ac20"), QString::fromUtf8("é€")},
        {"wide string, surrogate pair", hex("1202000000") + hex("3dd800de"), QString::fromUtf8("😀")},
        {"UTF-8 string", hex("1403000000") + "A\xc3\xa9", QString::fromUtf8("Aé")},
        {"short string holding UTF-8", hex("0602") + "\xc3\xa9", QString::fromUtf8("é")},
        {"short string in Windows-1252", hex("0603e98041"), QString::fromUtf8("é€A")},
        {"long string in Windows-1252", hex("0c04000000") + hex("9f8a8199"),
         QString::fromUtf8("ŸŠ") + QChar(0x81) + QString::fromUtf8("™")},
        {"overlong UTF-8 is not UTF-8", hex("0602c0af"), QString::fromUtf8("À¯")},
        {"encoded surrogate is not UTF-8", hex("0603eda080"),
         QString::fromUtf8("í") + QChar(0xA0) + QString::fromUtf8("€")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FilerReader reader(c.bytes);
        EXPECT_EQ(reader.readText(), c.text);
        EXPECT_EQ(reader.remaining(), 0);
    }
}

TEST(FilerText, WideStringWriterRoundTrips) {
    const QString text = QString::fromUtf8("Ĳssel 😀");
    const QByteArray bytes = written([&](FilerWriter& w) { w.writeWideString(text); });
    // Eight units, as the emoji takes two, hence 16 bytes after the five of tag and length.
    // writeText would have picked UTF-8 for this text.
    EXPECT_EQ(bytes.left(5).toHex(), "1208000000");
    EXPECT_EQ(bytes.size(), 5 + 16);
    EXPECT_EQ(FilerReader(bytes).readText(), text);
}

TEST(FilerText, Windows1252CoversTheWholeHighHalf) {
    QByteArray all;
    // The counter is an int because an 8-bit one would wrap at 0xFF and never end the loop.
    for (int b = 0x80; b <= 0xFF; ++b)
        all.append(char(b));
    const QString text = FromWindows1252(all);
    // One character per byte; an assert, because the indexing below relies on it.
    ASSERT_EQ(text.size(), 128);
    EXPECT_EQ(text[0], QChar(0x20AC));
    EXPECT_EQ(text[0x9F - 0x80], QChar(0x0178));
    EXPECT_EQ(text[0xA0 - 0x80], QChar(0xA0)); // Latin-1 from here on
    EXPECT_EQ(text[0xFF - 0x80], QChar(0xFF));
}

TEST(FilerText, BadTagsAndLengths) {
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* error;
    };
    // A wrong tag and missing data give different messages. The huge lengths guard the size
    // arithmetic: ffffffff is -1 as a signed number, and 2^31 units of two bytes make 2^32, which
    // wraps to 0 in 32 bits and would seem to fit.
    const Case cases[] = {
        {"integer tag", hex("0200"), "Invalid property value"},
        {"unknown tag", hex("07"), "Invalid property value"},
        {"no bytes", QByteArray(), "Stream read error"},
        {"short length cut", hex("0c0100"), "Stream read error"},
        {"short string cut", hex("0605414243"), "Stream read error"},
        {"2 GB long string", hex("0cffffff7f41"), "Stream read error"},
        {"top bit long string", hex("0cffffffff41"), "Stream read error"},
        {"top bit UTF-8 string", hex("1400000080"), "Stream read error"},
        {"wide string of 2^31 units", hex("120000008041424344"), "Stream read error"},
        {"wide string one byte short", hex("1202000000414243"), "Stream read error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorOf([&] { FilerReader(c.bytes).readText(); }), c.error);
    }
}
