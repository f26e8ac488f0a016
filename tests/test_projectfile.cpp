#include "picture/kubiqoerror.h"
#include "project/filervalues.h"
#include "project/projectfile.h"
#include "support/projectsamples.h"

#include <QList>
#include <cmath>
#include <gtest/gtest.h>

namespace {

Shot workedExample() {
    return WorkedExampleRecord();
}

QByteArray workedExampleBytes() {
    return QByteArray::fromHex("020b") + QByteArray::fromHex("0611") + "C:\\Photos\\box.jpg" +
           QByteArray::fromHex("0600"
                               "0600") +
           QByteArray::fromHex("0607") + "C:\\Out\\" +
           QByteArray::fromHex("0202"
                               "0200"
                               "0203"
                               "04ffffff00"
                               "032003"
                               "032003"
                               "0232"
                               "0232"
                               "0232"
                               "021e"
                               "0202"
                               "0200"
                               "0200"
                               "0203"
                               "0500000000000000f00340"
                               "0500000000000000f003c0");
}

// Offsets of the 21 tag bytes in the worked example.
QList<int> workedExampleTagOffsets() {
    const int sizes[21] = {2, 19, 2, 2, 9, 2, 2, 2, 5, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 11, 11};
    QList<int> offsets;
    int offset = 0;
    for (int size : sizes) {
        offsets << offset;
        offset += size;
    }
    return offsets;
}

QString decodeError(const QByteArray& bytes) {
    try {
        DecodeProject(bytes);
    } catch (const KubiqoError& error) {
        return error.message();
    }
    return QString();
}

} // namespace

TEST(ProjectFile, WorkedExampleByteForByteAndBack) {
    const QByteArray bytes = EncodeProject(workedExample());
    ASSERT_EQ(bytes.size(), 89);
    EXPECT_EQ(bytes.toHex(' '), workedExampleBytes().toHex(' '));
    EXPECT_EQ(DecodeProject(bytes), workedExample());
    EXPECT_EQ(workedExampleTagOffsets().last() + 11, 89);
}

TEST(ProjectFile, EncoderAlwaysWritesTheCurrentVersion) {
    Shot record = workedExample();
    record.Version = 5;
    EXPECT_EQ(EncodeProject(record).left(2).toHex(), "020b");
}

TEST(ProjectFile, PathsOfEveryFormRoundTrip) {
    Shot record = workedExample();
    record.FrontImageFile = QString(300, QChar('p'));
    record.SideImageFile = QString::fromUtf8("/home/zoë/Bilder/Größe.jpg");
    record.TopImageFile = QString();
    record.OutputFolder = QString::fromUtf8("/tmp/日本/");
    const QByteArray bytes = EncodeProject(record);

    EXPECT_EQ(bytes.mid(2, 5).toHex(), "0c2c010000");
    const int side = 2 + 5 + 300;
    const QByteArray sideUtf8 = record.SideImageFile.toUtf8();
    EXPECT_EQ(bytes.mid(side, 5).toHex(),
              QByteArray("14") + QByteArray::number(sideUtf8.size(), 16) + "000000");
    EXPECT_EQ(bytes.mid(side + 5, sideUtf8.size()), sideUtf8);
    EXPECT_EQ(bytes.mid(side + 5 + sideUtf8.size(), 2).toHex(), "0600");
    EXPECT_EQ(DecodeProject(bytes), record);
}

TEST(ProjectFile, ExtremeValuesRoundTrip) {
    Shot record = workedExample();
    record.BackgroundColor = int(0x80000000);
    record.Depth = -32769;
    record.Turn = 3600;
    record.HorizontalShift = -128;
    record.SideAngle = -0.0f;
    record.TiltAngle = 1e-40f; // denormal
    const Shot back = DecodeProject(EncodeProject(record));
    EXPECT_EQ(back, record);
    EXPECT_TRUE(std::signbit(back.SideAngle));
}

TEST(ProjectFile, ReadsTheFormsTheWriterNeverMakes) {
    // Wide strings, Windows-1252 8-bit text and angles stored as integers.
    QByteArray bytes = QByteArray::fromHex("020b"
                                           "1203000000"
                                           "43003a00ac20"
                                           "0604"
                                           "e9e88041"
                                           "0c00000000"
                                           "1401000000"
                                           "2f");
    bytes += workedExampleBytes().mid(workedExampleTagOffsets()[5], 33); // values 6 to 19
    bytes += QByteArray::fromHex("021e"
                                 "03e2ff");
    const Shot record = DecodeProject(bytes);
    EXPECT_EQ(record.FrontImageFile, QString::fromUtf8("C:€"));
    EXPECT_EQ(record.SideImageFile, QString::fromUtf8("éè€A"));
    EXPECT_EQ(record.TopImageFile, QString());
    EXPECT_EQ(record.OutputFolder, "/");
    EXPECT_EQ(record.ResultWidth, 800);
    EXPECT_EQ(record.EyeAngle, 3);
    EXPECT_EQ(record.SideAngle, 30.0f);
    EXPECT_EQ(record.TiltAngle, -30.0f);
}

TEST(ProjectFile, VersionsAndTrailingBytes) {
    QByteArray newer = workedExampleBytes();
    newer[1] = 12;
    const Shot refused = DecodeProject(newer);
    EXPECT_EQ(refused.Version, 12);
    EXPECT_EQ(refused, [] {
        Shot defaults;
        defaults.Version = 12;
        return defaults;
    }());
    // Only value 1 is needed to refuse a newer file.
    EXPECT_EQ(DecodeProject(QByteArray::fromHex("0400010000")).Version, 256);

    for (int version : {0, -1, 11}) {
        SCOPED_TRACE(version);
        QByteArray older = workedExampleBytes();
        older[1] = char(version);
        Shot expected = workedExample();
        expected.Version = version;
        EXPECT_EQ(DecodeProject(older), expected);
    }

    EXPECT_EQ(DecodeProject(workedExampleBytes() + "trailing garbage \x07\x07"), workedExample());
}

TEST(ProjectFile, EveryTruncationIsAStreamReadError) {
    const QByteArray bytes = workedExampleBytes();
    for (int length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(decodeError(bytes.left(length)), "Stream read error");
    }
}

TEST(ProjectFile, EveryCorruptTagIsAnInvalidPropertyValue) {
    const QByteArray bytes = workedExampleBytes();
    for (int offset : workedExampleTagOffsets()) {
        SCOPED_TRACE(offset);
        QByteArray corrupt = bytes;
        corrupt[offset] = 0x07;
        EXPECT_EQ(decodeError(corrupt), "Invalid property value");
    }
}

TEST(ProjectFile, WrongButKnownTagsEndInAnErrorOrAValue) {
    // A text tag where an integer belongs, a long-string tag on a short string whose length bytes
    // then come from the text, and so on: every byte at every tag offset, never a crash.
    const QByteArray bytes = workedExampleBytes();
    for (int offset : workedExampleTagOffsets()) {
        for (int tag = 0; tag < 256; ++tag) {
            QByteArray corrupt = bytes;
            corrupt[offset] = char(tag);
            const QString error = decodeError(corrupt);
            EXPECT_TRUE(error.isEmpty() || error == "Stream read error" || error == "Invalid property value")
                << offset << " " << tag << " " << error.toStdString();
        }
    }
    QByteArray longTag = bytes;
    longTag[2] = 0x0C;
    EXPECT_EQ(decodeError(longTag), "Stream read error"); // length 0x5C3A4311 > what remains
}

TEST(ProjectFile, HugeLengthFailsBeforeAllocating) {
    const QByteArray bytes = QByteArray::fromHex("020b"
                                                 "0cffffff7f") +
                             "C:";
    EXPECT_EQ(decodeError(bytes), "Stream read error");
    EXPECT_EQ(decodeError(QByteArray::fromHex("020b"
                                              "12ffffffff")),
              "Stream read error");
}

// --- The block of additions after value 21 -------------------------------------------------

namespace {

Shot withAdditions() {
    Shot record = workedExample();
    record.Additions.BackImageFile = QStringLiteral("C:\\Photos\\rückseite.png");
    record.Additions.PageEdges = true;
    record.Additions.WrapCoverFile = QStringLiteral("/covers/wrap.jpg");
    record.Additions.WrapSpineLeft = 1200;
    record.Additions.WrapSpineRight = 1380;
    return record;
}

// The 21 values as a reader that knows nothing of the block reads them; where it stops.
qsizetype readTheValuesAlone(const QByteArray& bytes, Shot& values) {
    FilerReader reader(bytes);
    values.Version = reader.readInteger();
    values.FrontImageFile = reader.readText();
    values.SideImageFile = reader.readText();
    values.TopImageFile = reader.readText();
    values.OutputFolder = reader.readText();
    for (int* field : {&values.SizeClass, &values.FogPreset, &values.ShapeForm, &values.BackgroundColor,
                       &values.ResultWidth, &values.ResultHeight, &values.FieldWidth, &values.FieldHeight,
                       &values.Thickness, &values.Depth, &values.VerticalShift, &values.HorizontalShift,
                       &values.Turn, &values.EyeAngle})
        *field = reader.readInteger();
    values.SideAngle = reader.readFloat();
    values.TiltAngle = reader.readFloat();
    return reader.position();
}

} // namespace

TEST(ProjectFile, AdditionsRoundTripAfterTheValuesAnOlderReaderReadsUnchanged) {
    const struct {
        const char* what;
        void (*keep)(Shot&);
    } cases[] = {
        {"a back photo", [](Shot& r) { r.Additions.PageEdges = false, r.Additions.WrapCoverFile.clear(); }},
        {"page edges", [](Shot& r) { r.Additions.BackImageFile.clear(), r.Additions.WrapCoverFile.clear(); }},
        {"a wrap cover", [](Shot& r) { r.Additions.BackImageFile.clear(), r.Additions.PageEdges = false; }},
        {"all of them", [](Shot&) {}},
        {"the photos' paths relative to the project, with the rest",
         [](Shot& r) {
             r.Additions.FrontImageRelative = QStringLiteral("box.jpg");
             r.Additions.BackImageRelative = QStringLiteral("../Fotos/rückseite.png");
             r.Additions.WrapCoverRelative = QStringLiteral("covers/wrap.jpg");
         }},
        {"right and bottom photos alone, with their relative paths",
         [](Shot& r) {
             r.Additions = ProjectAdditions();
             r.Additions.RightImageFile = QStringLiteral("C:\\Photos\\rechts.png");
             r.Additions.BottomImageFile = QStringLiteral("/photos/unten.jpg");
             r.Additions.RightImageRelative = QStringLiteral("rechts.png");
             r.Additions.BottomImageRelative = QStringLiteral("../photos/unten.jpg");
         }},
        {"a bottom photo with a wrap cover",
         [](Shot& r) {
             r.Additions.BackImageFile.clear();
             r.Additions.BottomImageFile = QStringLiteral("unten.jpg");
         }},
        {"rounded edges alone",
         [](Shot& r) {
             r.Additions = ProjectAdditions();
             r.Additions.EdgeRounding = 7;
         }},
        {"a bound book alone",
         [](Shot& r) {
             r.Additions = ProjectAdditions();
             r.Additions.Book = BookShape::Bound;
         }},
        {"a bound book with the rest",
         [](Shot& r) { r.Additions.Book = BookShape::Bound; }},
        {"relative paths alone",
         [](Shot& r) {
             r.Additions = ProjectAdditions();
             r.Additions.FrontImageRelative = QStringLiteral("box.jpg");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Shot record = withAdditions();
        c.keep(record);
        if (record.Additions.WrapCoverFile.isEmpty())
            record.Additions.WrapSpineLeft = record.Additions.WrapSpineRight = 0;
        const QByteArray bytes = EncodeProject(record);
        QString problem;
        EXPECT_EQ(DecodeProject(bytes, &problem), record);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();

        // The 21 values come first, as they are written without additions, and read alone they
        // are the record's.
        const QByteArray plain = workedExampleBytes();
        EXPECT_TRUE(bytes.startsWith(plain));
        EXPECT_GT(bytes.size(), plain.size());
        Shot values;
        EXPECT_EQ(readTheValuesAlone(bytes, values), plain.size());
        EXPECT_EQ(values, workedExample());
    }
    // Nothing added: no block, byte for byte the layout without additions.
    Shot none = withAdditions();
    none.Additions.BackImageFile.clear();
    none.Additions.PageEdges = false;
    none.Additions.WrapCoverFile.clear();
    EXPECT_FALSE(HasProjectAdditions(none));
    EXPECT_EQ(EncodeProject(none), workedExampleBytes());
}

// The book's shape is written as a named entry, only when bound; a shape a later version may
// know and this one does not is read as the block, the rest of the additions as written.
TEST(ProjectFile, ABoundBookIsANamedEntryAndAnUnknownShapeIsTheBlock) {
    Shot bound = withAdditions();
    bound.Additions.Book = BookShape::Bound;
    const QByteArray bytes = EncodeProject(bound);
    EXPECT_TRUE(bytes.contains("BookShape"));
    EXPECT_FALSE(EncodeProject(withAdditions()).contains("BookShape"));
    for (const int stored : {2, -1, 100}) {
        SCOPED_TRACE(stored);
        FilerWriter one;
        one.writeInteger(stored);
        FilerWriter bound1;
        bound1.writeInteger(1);
        // The entry's value in place, the block's length unchanged.
        QByteArray changed = bytes;
        const qsizetype at = changed.indexOf("BookShape") + qsizetype(sizeof("BookShape") - 1);
        ASSERT_EQ(changed.mid(at, bound1.bytes().size()), bound1.bytes());
        ASSERT_EQ(one.bytes().size(), bound1.bytes().size());
        changed.replace(at, one.bytes().size(), one.bytes());
        QString problem;
        const Shot decoded = DecodeProject(changed, &problem);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        EXPECT_EQ(decoded.Additions.Book, BookShape::Block);
        EXPECT_EQ(decoded.Additions.WrapCoverFile, bound.Additions.WrapCoverFile);
    }
}

// A rounding beyond what the program draws (a damaged or hand-made file) is read as the nearest
// it draws, the rest of the additions as written.
TEST(ProjectFile, ARoundingOutsideItsRangeIsReadAsTheNearestEnd) {
    for (const auto& [written, read] : {std::pair{99, 10}, std::pair{-4, 0}, std::pair{10, 10}}) {
        SCOPED_TRACE(written);
        Shot record = withAdditions();
        record.Additions.EdgeRounding = written;
        QString problem;
        const Shot decoded = DecodeProject(EncodeProject(record), &problem);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        EXPECT_EQ(decoded.Additions.EdgeRounding, read);
        EXPECT_EQ(decoded.Additions.WrapCoverFile, record.Additions.WrapCoverFile);
    }
}

TEST(ProjectFile, ADamagedBlockIsReportedAndTheValuesStillApply) {
    const QByteArray plain = workedExampleBytes();
    const QByteArray whole = EncodeProject(withAdditions());
    const QByteArray mark = QByteArray(ProjectAdditionsMark);
    // Cut anywhere after the mark: reported, no addition taken, the 21 values as written.
    for (qsizetype length = plain.size() + 2 + mark.size(); length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        QString problem;
        EXPECT_EQ(DecodeProject(whole.left(length), &problem), workedExample());
        EXPECT_TRUE(problem.contains("damaged")) << problem.toStdString();
    }
    // A wrong tag inside an entry, and spine edges that cannot be.
    QByteArray corrupt = whole;
    const qsizetype lastTag = corrupt.size() - 3; // the spine's right edge, 1380, a 16-bit value
    ASSERT_EQ(corrupt[lastTag], char(0x03));
    corrupt[lastTag] = 0x07;
    QString problem;
    EXPECT_EQ(DecodeProject(corrupt, &problem), workedExample());
    EXPECT_TRUE(problem.contains("Invalid property value")) << problem.toStdString();
    Shot backwards = withAdditions();
    std::swap(backwards.Additions.WrapSpineLeft, backwards.Additions.WrapSpineRight);
    problem.clear();
    EXPECT_EQ(DecodeProject(EncodeProject(backwards), &problem), workedExample());
    EXPECT_FALSE(problem.isEmpty());
}

TEST(ProjectFile, BlocksOfOtherVersionsAndUnknownEntries) {
    const QByteArray plain = workedExampleBytes();
    const auto block = [](int version, const QByteArray& entries) {
        FilerWriter head;
        head.writeText(QString::fromLatin1(ProjectAdditionsMark));
        head.writeInteger(version);
        head.writeInteger(int32_t(entries.size()));
        return head.bytes() + entries;
    };
    FilerWriter entries;
    entries.writeText(QStringLiteral("SomethingLater"));
    entries.writeFloat(2.5f);
    entries.writeText(QStringLiteral("PageEdges"));
    entries.writeInteger(1);
    entries.writeText(QStringLiteral("AnotherLater"));
    entries.writeText(QStringLiteral("text"));

    // An entry this program does not know is passed over; the known ones still count.
    QString problem;
    Shot read = DecodeProject(plain + block(1, entries.bytes()), &problem);
    EXPECT_TRUE(read.Additions.PageEdges);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();

    // A later layout is not guessed at: reported, left out.
    read = DecodeProject(plain + block(2, entries.bytes()), &problem);
    EXPECT_FALSE(read.Additions.PageEdges);
    EXPECT_TRUE(problem.contains("later version")) << problem.toStdString();

    // Bytes after value 21 that are no block of ours stay ignored, silently.
    problem.clear();
    EXPECT_EQ(DecodeProject(plain + "trailing garbage \x07\x07", &problem), workedExample());
    EXPECT_TRUE(problem.isEmpty());
}

// A form added after the ten is kept among the additions by its name; the form value holds the
// nearest of the ten, which is what a reader that knows only those shows. Both with other
// additions and alone (the block is then written for the form).
TEST(ProjectFile, AnAddedFormRoundTripsAndKeepsTheNearestOfTheTenForOlderReaders) {
    const struct {
        int form, nearest;
    } cases[] = {{10, 9}, {11, 9}, {12, 5}};
    for (const auto& c : cases) {
        for (const bool others : {false, true}) {
            SCOPED_TRACE(testing::Message() << "form " << c.form << (others ? ", with other additions" : ""));
            Shot record = others ? withAdditions() : workedExample();
            record.ShapeForm = c.form;
            EXPECT_TRUE(HasProjectAdditions(record));
            const QByteArray bytes = EncodeProject(record);
            QString problem;
            EXPECT_EQ(DecodeProject(bytes, &problem), record);
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
            EXPECT_TRUE(bytes.contains(ViewModel::forms()[size_t(c.form)].Name.toUtf8()));

            Shot values, expected = workedExample();
            expected.ShapeForm = c.nearest;
            EXPECT_EQ(readTheValuesAlone(bytes, values), workedExampleBytes().size());
            EXPECT_EQ(values, expected);
        }
    }
}

// The name is matched in any case; a name this version does not know (a later version's form) or
// a name of one of the ten leaves the form value in effect, and nothing is reported.
TEST(ProjectFile, AFormNamedInTheBlockIsReadByItsNameAlone) {
    const QByteArray plain = workedExampleBytes(); // form value 3
    const auto withFormEntry = [&](const QString& name) {
        FilerWriter entries;
        entries.writeText(QStringLiteral("Form"));
        entries.writeText(name);
        FilerWriter head;
        head.writeText(QString::fromLatin1(ProjectAdditionsMark));
        head.writeInteger(ProjectAdditionsVersion);
        head.writeInteger(int32_t(entries.bytes().size()));
        return plain + head.bytes() + entries.bytes();
    };
    const std::pair<const char*, int> cases[] = {
        {"clear cd JEWEL case", 12}, {"Blu-ray keep case", 11}, {"Vinyl sleeve", 3}, {"Pizza box", 3}, {"", 3}};
    for (const auto& [name, form] : cases) {
        SCOPED_TRACE(name);
        QString problem;
        EXPECT_EQ(DecodeProject(withFormEntry(QString::fromUtf8(name)), &problem).ShapeForm, form);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    }
}

// The form value names one of the ten: a number past them names none, as it always did, though
// the list has more forms now; a form added since is read from the block alone.
TEST(ProjectFile, AFormValuePastTheTenNamesNone) {
    const int formValue = workedExampleTagOffsets()[7];
    for (const char value : {char(10), char(11), char(12)}) {
        SCOPED_TRACE(int(value));
        QByteArray bytes = workedExampleBytes();
        ASSERT_EQ(bytes.mid(formValue, 2), QByteArray::fromHex("0203"));
        bytes[formValue + 1] = value;
        EXPECT_EQ(DecodeProject(bytes).ShapeForm, -1);
    }
}
