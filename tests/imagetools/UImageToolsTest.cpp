// Picture format tests on hand-made signatures and on real pictures encoded by Qt, loading
// and byte-exact saving (also behind wrapper headers and through a blob field), thumbnails
// and the picture cell loader.

#include "imagetools/UImageTools.h"

#include "platform/db/Exceptions.h"
#include "platform/db/Variant.h"
#include "quenta/core/QNMemDataSet.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Writes the image in Qt's named format into memory. A format Qt cannot write fails the
// expectation, but whatever bytes were produced are still returned.
QByteArray Encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

// A solid red RGB32 image, so pixel checks can read red and DrawnRect can separate it from a
// non-red background.
QImage TestImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

// A 1 x 1 GIF89a written by hand (Qt writes no GIF).
QByteArray TinyGif() {
    // The adjacent literals join into one hex string before fromHex. This is the only GIF source
    // in these tests.
    return QByteArray::fromHex("474946383961"         // GIF89a
                               "01000100800000"       // 1 x 1, two colours
                               "000000ffffff"         // colour table
                               "21f9040100000000"     // graphic control: colour 0 transparent
                               "2c000000000100010000" // image descriptor
                               "02014400"             // pixel data
                               "3b");                 // trailer
}

// The default filler 'x' does not begin any of the signatures in the table.
QByteArray Pad(int count, char fill = 'x') {
    return QByteArray(count, fill);
}

// Works on a copy because QBuffer needs a non-const array. The null-string and empty-array cases
// in the table show that GetImageFormat sets the offset to 0 when nothing is found.
TImageFormat FormatOf(const QByteArray& bytes, qint64* offset = nullptr) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TImageFormat format;
    qint64 at;
    GetImageFormat(buffer, format, at);
    if (offset)
        *offset = at;
    return format;
}

TPicture Load(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TPicture picture;
    LoadPictureFromStream(picture, buffer);
    return picture;
}

// --- the signature table ---

struct SignatureCase {
    // name labels failures, and offset is where the signature is expected to start in bytes.
    const char* name;
    QByteArray bytes;
    TImageFormat format;
    qint64 offset;
};

QByteArray Le16(quint16 v) {
    // Low byte first. For example, 0x0102 becomes the bytes 02 01.
    return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8));
}

// Builds 18 bytes: the two magic bytes, 12 zero bytes, then the info size as a 32-bit
// little-endian value. An info size of 40 gives 28 00 00 00.
QByteArray BmpHeader(quint32 infoSize, const char* magic = "BM") {
    QByteArray b = QByteArray(magic, 2) + QByteArray(12, '\0');
    b += Le16(quint16(infoSize & 0xFFFF)) + Le16(quint16(infoSize >> 16));
    return b;
}

// Six bytes: the reserved, type and image-count fields, each as a 16-bit little-endian value.
QByteArray IcoHeader(quint16 reserved, quint16 type, quint16 count) {
    return Le16(reserved) + Le16(type) + Le16(count);
}

// Per the table, these eight bytes alone are not recognized. At least one more byte must follow.
const QByteArray Png8("\x89PNG\r\n\x1A\n", 8);

TEST(ImageFormatTest, SignatureTable) {
    // The table shows these rules. A signature that fills the data exactly is refused, and one
    // more byte makes it count. Only offsets 0, 8 and 78 are probed, and offset 0 wins. The GIF
    // tag is case-insensitive, but 88a is refused. The TIFF byte order must match its marker. BMP
    // accepts info sizes 12 and 40. ICO needs reserved 0, type 0 or 1, and 1 to 255 images.
    const SignatureCase cases[] = {
        {"jpeg exactly 3 bytes", QByteArray("\xFF\xD8\xFF", 3), ifNone, 0},
        {"jpeg", QByteArray("\xFF\xD8\xFF", 3) + Pad(1), ifJPEG, 0},
        {"png exactly 8 bytes", Png8, ifNone, 0},
        {"png", Png8 + Pad(1), ifPNG, 0},
        {"gif87a", QByteArray("GIF87a") + Pad(1), ifGIF, 0},
        {"gif89a lower case", QByteArray("gif89a") + Pad(1), ifGIF, 0},
        {"gif88a", QByteArray("GIF88a") + Pad(1), ifNone, 0},
        {"tiff intel", QByteArray("II\x2A\x00", 4) + Pad(5), ifTIFF, 0},
        {"tiff motorola", QByteArray("MM\x00\x2A", 4) + Pad(5), ifTIFF, 0},
        {"tiff wrong order", QByteArray("MM\x2A\x00", 4) + Pad(5), ifNone, 0},
        {"bmp info 40", BmpHeader(40) + Pad(1), ifBMP, 0},
        {"bmp info 12", BmpHeader(12) + Pad(1), ifBMP, 0},
        {"bmp exactly 18 bytes", BmpHeader(40), ifNone, 0},
        {"bmp info 108", BmpHeader(108) + Pad(1), ifNone, 0},
        {"info 12 without BM", BmpHeader(12, "XM") + Pad(1), ifNone, 0},
        {"ico", IcoHeader(0, 1, 1) + Pad(1), ifICO, 0},
        {"ico type 0, 255 images", IcoHeader(0, 0, 255) + Pad(1), ifICO, 0},
        {"ico count 0", IcoHeader(0, 1, 0) + Pad(1), ifNone, 0},
        {"ico count 256", IcoHeader(0, 1, 256) + Pad(1), ifNone, 0},
        {"ico type 2", IcoHeader(0, 2, 1) + Pad(1), ifNone, 0},
        {"ico reserved 1", IcoHeader(1, 1, 1) + Pad(1), ifNone, 0},
        {"png at 8", Pad(8) + Png8 + Pad(1), ifPNG, 8},
        {"png at 78", Pad(78) + Png8 + Pad(1), ifPNG, 78},
        {"png at 78 exactly", Pad(78) + Png8, ifNone, 0},
        {"jpeg at 78", Pad(78) + QByteArray("\xFF\xD8\xFF", 3) + Pad(1), ifJPEG, 78},
        {"gif at 8", Pad(8) + QByteArray("GIF89a") + Pad(1), ifGIF, 8},
        {"png at 5 is not looked for", Pad(5) + Png8 + Pad(80), ifNone, 0},
        {"offset 0 wins over 8", QByteArray("GIF89a") + Pad(2) + Png8 + Pad(1), ifGIF, 0},
        {"empty", QByteArray(), ifNone, 0},
        {"text", QByteArray("just some text, not a picture at all").repeated(4), ifNone, 0},
    };
    for (const SignatureCase& c : cases) {
        // Starting at -1 proves the offset is written even when no format is found.
        qint64 offset = -1;
        EXPECT_EQ(FormatOf(c.bytes, &offset), c.format) << c.name;
        EXPECT_EQ(offset, c.offset) << c.name;
    }
}

TEST(ImageFormatTest, CheckOffsetKeepsThePosition) {
    QByteArray bytes = Pad(8) + Png8 + Pad(1);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The probes below use offsets counted from the buffer's start, not from position 3. PNG is
    // found at 8, and position 3 is kept after every call.
    buffer.seek(3);
    EXPECT_EQ(CheckOffset(buffer, 0), ifNone);
    EXPECT_EQ(CheckOffset(buffer, 8), ifPNG);
    EXPECT_EQ(GetImageFormat(buffer), ifPNG);
    EXPECT_EQ(buffer.pos(), 3);
}

// --- real pictures ---

struct RealPicture {
    const char* name;
    QByteArray bytes;
    TImageFormat format;
    QSize size;
};

// Qt encodes the JPEG, PNG, BMP and ICO pictures from red images, and the GIF comes from
// hand-written bytes.
std::vector<RealPicture> RealPictures() {
    return {
        {"jpeg", Encode(TestImage(5, 3), "JPG"), ifJPEG, {5, 3}},
        {"png", Encode(TestImage(5, 3), "PNG"), ifPNG, {5, 3}},
        {"bmp", Encode(TestImage(5, 3), "BMP"), ifBMP, {5, 3}},
        {"ico", Encode(TestImage(16, 16), "ICO"), ifICO, {16, 16}},
        {"gif", TinyGif(), ifGIF, {1, 1}},
    };
}

TEST(ImageLoadTest, EachFormatLoadsAtEachOffsetAndSavesItsOwnBytes) {
    for (const RealPicture& p : RealPictures()) {
        for (const int prefix : {0, 8, 78}) {
            // The prefix bytes are 0x07, so detection must skip a prefix that is not the default
            // filler.
            const QByteArray stored = Pad(prefix, '\x07') + p.bytes;
            qint64 offset = -1;
            EXPECT_EQ(FormatOf(stored, &offset), p.format) << p.name << " " << prefix;
            EXPECT_EQ(offset, prefix) << p.name;
            TPicture picture = Load(stored);
            ASSERT_FALSE(picture.IsEmpty()) << p.name << " " << prefix;
            EXPECT_EQ(picture.Image().size(), p.size) << p.name;
            EXPECT_EQ(picture.Format(), p.format) << p.name;
            EXPECT_EQ(GetImageFormat(picture), p.format) << p.name;

            // Written back: exactly the picture's own bytes, over an older longer content.
            QByteArray out = Pad(int(p.bytes.size()) + 10, 'o');
            QBuffer buffer(&out);
            buffer.open(QIODevice::ReadWrite);
            // The position is moved to 4 before saving, yet the picture's bytes are expected from
            // offset 0. Only that many leading bytes are compared.
            buffer.seek(4);
            SaveImageToStream(picture, buffer);
            EXPECT_EQ(out.left(p.bytes.size()), p.bytes) << p.name << " " << prefix;
        }
    }
}

TEST(ImageLoadTest, UnsupportedOrDamagedDataGivesAnEmptyPicture) {
    const QByteArray png = Encode(TestImage(4, 4), "PNG");
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"text", QByteArray("not a picture").repeated(10)},
        {"tiff", QByteArray("II\x2A\x00", 4) + Pad(100)},
        {"png signature, damaged body", Png8 + Pad(200, '\x01')},
        {"truncated png", png.left(png.size() / 2)},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        // Each case starts from a loaded PNG, so the empty result proves that the failed load
        // cleared it.
        TPicture picture = Load(png);
        ASSERT_FALSE(picture.IsEmpty());
        int changes = 0;
        // The handler is attached after the PNG load, so only the failed load is counted, and it
        // must notify exactly once.
        picture.OnChange = [&changes] { ++changes; };
        QByteArray copy = c.bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        // The TIFF case shows that a recognized but unsupported format also ends in an empty
        // picture.
        LoadImageFromStream(picture, buffer);
        EXPECT_TRUE(picture.IsEmpty()) << c.name;
        EXPECT_EQ(picture.Format(), ifNone) << c.name;
        EXPECT_TRUE(picture.Data().isEmpty()) << c.name;
        EXPECT_EQ(changes, 1) << c.name;

        QByteArray out;
        QBuffer outBuffer(&out);
        outBuffer.open(QIODevice::WriteOnly);
        // An empty picture writes no bytes at all.
        SaveImageToStream(picture, outBuffer);
        EXPECT_TRUE(out.isEmpty()) << c.name;
    }
}

TEST(ImageLoadTest, AssignedImageIsWrittenAsBmp) {
    TPicture picture;
    // Assigning a QImage sets the format to BMP and fills Data with BMP bytes. Reloading those
    // bytes gives the same size, a red pixel and identical data.
    picture.Assign(TestImage(7, 2));
    EXPECT_EQ(picture.Format(), ifBMP);
    const TPicture reloaded = Load(picture.Data());
    ASSERT_FALSE(reloaded.IsEmpty());
    EXPECT_EQ(reloaded.Format(), ifBMP);
    EXPECT_EQ(reloaded.Image().size(), QSize(7, 2));
    EXPECT_EQ(reloaded.Image().pixelColor(3, 1), QColor(Qt::red));
    EXPECT_EQ(reloaded.Data(), picture.Data());
}

TEST(ImageLoadTest, FilesAreTestedByTheirFirstBytes) {
    testsupport::TempDir dir;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    // The file names do not decide the format. a.dat holds a GIF at offset 78, and the TIFF file
    // is recognized yet reported as unsupported.
    const QString gif = write("a.dat", Pad(78) + TinyGif());
    const QString tiff = write("b.tif", QByteArray("MM\x00\x2A", 4) + Pad(20));
    EXPECT_EQ(GetImageFormat(gif), ifGIF);
    EXPECT_TRUE(IsSupportedImage(gif));
    EXPECT_EQ(GetImageFormat(tiff), ifTIFF);
    EXPECT_FALSE(IsSupportedImage(tiff));
    // A missing file raises Exception rather than returning ifNone.
    EXPECT_THROW(GetImageFormat(dir.path() + QStringLiteral("/missing.png")), Exception);
}

// --- blob fields ---

class BlobPictureTest : public testing::Test {
protected:
    // One blob field B and one posted empty record give the tests a row to edit. The field pointer
    // is looked up once here.
    void SetUp() override {
        ds.FieldDefs().Add(QStringLiteral("B"), ftBlob);
        ds.Open();
        ds.Append();
        ds.Post();
        blob = ds.FieldByName(QStringLiteral("B"));
    }

    TQNMemDataSet ds;
    TField* blob = nullptr;
};

TEST_F(BlobPictureTest, LoadsBehindAWrapperAndSavesOnlyThePicture) {
    ds.Edit();
    // 78 zero bytes wrap the GIF. Detection looks past them, and loading keeps only the GIF bytes
    // as the picture's Data.
    blob->SetAsBytes(Pad(78, '\0') + TinyGif());
    ds.Post();
    EXPECT_EQ(GetImageFormat(blob), ifGIF);
    EXPECT_TRUE(IsSupportedImage(blob));

    TPicture picture;
    LoadImageFromBlobField(picture, blob);
    ASSERT_FALSE(picture.IsEmpty());
    EXPECT_EQ(picture.Data(), TinyGif());

    ds.Edit();
    // Saving writes only the picture's own bytes, without the wrapper it was read from.
    SaveImageToBlobField(picture, blob);
    ds.Post();
    EXPECT_EQ(blob->AsBytes(), TinyGif());

    // An empty picture replaces the value with an empty one.
    ds.Edit();
    SaveImageToBlobField(TPicture(), blob);
    ds.Post();
    EXPECT_TRUE(blob->AsBytes().isEmpty());
    EXPECT_EQ(GetImageFormat(blob), ifNone);
    LoadImageFromBlobField(picture, blob);
    EXPECT_TRUE(picture.IsEmpty());
}

TEST_F(BlobPictureTest, NullFieldIsAnAssertionFailure) {
    // The cast selects the TField* overload among the GetImageFormat overloads.
    EXPECT_THROW(GetImageFormat(static_cast<TField*>(nullptr)), EAssertionFailed);
}

// --- thumbnails ---

// The bounding box of the pixels that are not the background.
QRect DrawnRect(const QImage& image, const QColor& background) {
    // Unites 1 x 1 rectangles of every pixel that differs from the background. The result is an
    // empty QRect when every pixel is background.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The source is scaled down to fit the target, keeping its aspect and never growing, then centered
// on the background. Offsets are truncated. For example, 100 x 51 in 256 x 256 stays unscaled at x
// = (256-100)/2 = 78 and y = 102.5, giving 102. For 1000 x 500 in 100 x 400, the scale is 0.1,
// giving 100 x 50 at y = 175.
TEST(ThumbnailTest, SizesAndPlacement) {
    const struct {
        QSize source;
        QSize target;
        QRect drawn;
    } cases[] = {
        {{1024, 512}, {256, 256}, {0, 64, 256, 128}},
        {{512, 1024}, {256, 256}, {64, 0, 128, 256}},
        {{300, 300}, {256, 256}, {0, 0, 256, 256}},
        {{100, 51}, {256, 256}, {78, 102, 100, 51}},    // fits: unscaled
        {{256, 256}, {256, 256}, {0, 0, 256, 256}},     // fits exactly
        {{257, 2}, {256, 256}, {0, 127, 256, 2}},       // 1.99 rounds to 2
        {{10000, 1}, {256, 256}, {0, 127, 256, 1}},     // at least one pixel
        {{1000, 1000}, {400, 100}, {150, 0, 100, 100}}, // fits inside a wide target
        {{1000, 500}, {400, 100}, {100, 0, 200, 100}},  // wide, but not enough
        {{500, 1000}, {100, 400}, {0, 100, 100, 200}},  // tall, but not enough
        {{1000, 500}, {100, 400}, {0, 175, 100, 50}},   // and a tall one
    };
    for (const auto& c : cases) {
        TPicture target;
        const QColor background(0x20, 0x40, 0x60);
        // The argument order is width, background, then height. The result always has the
        // requested size and BMP format.
        CreateThumbnail(TestImage(c.source.width(), c.source.height()), target, c.target.width(),
                        background, c.target.height());
        ASSERT_FALSE(target.IsEmpty());
        EXPECT_EQ(target.Image().size(), c.target);
        EXPECT_EQ(DrawnRect(target.Image(), background), c.drawn)
            << c.source.width() << "x" << c.source.height();
        EXPECT_EQ(target.Format(), ifBMP);
    }
}

// Width is checked before height, so (-1, -1) reports the width, and the target stays empty after
// each failure.
TEST(ThumbnailTest, NonPositiveSizesRaise) {
    TPicture target;
    const QImage source = TestImage(2, 2);
    // Returns the exception's message, or an empty string when nothing was thrown.
    const auto messageOf = [&](int width, int height) {
        try {
            CreateThumbnail(source, target, width, Qt::white, height);
        } catch (const Exception& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(messageOf(0, 10), QStringLiteral("Cannot create thumbnail: invalid width"));
    EXPECT_EQ(messageOf(-1, -1), QStringLiteral("Cannot create thumbnail: invalid width"));
    EXPECT_EQ(messageOf(10, 0), QStringLiteral("Cannot create thumbnail: invalid height"));
    EXPECT_TRUE(target.IsEmpty());
}

// --- picture cells ---

class PicturePatchTest : public testing::Test {
protected:
    // Thumbnails is a global switch, so it is reset after each test to keep it from leaking into
    // later tests.
    void TearDown() override { Thumbnails = false; }
};

TEST_F(PicturePatchTest, BlobValuesLoadAndOthersEmptyThePicture) {
    const QByteArray png = Encode(TestImage(6, 4), "PNG");
    VariantArray array;
    // The cast through quint8 turns each byte into 0 to 255 rather than a negative value from a
    // signed char.
    for (const char b : png)
        array.append(Variant(qint32(quint8(b))));

    EXPECT_TRUE(cxVarIsBlob(Variant(png)));
    EXPECT_TRUE(cxVarIsBlob(Variant(QStringLiteral("x"))));
    EXPECT_TRUE(cxVarIsBlob(Variant(array)));
    EXPECT_FALSE(cxVarIsBlob(Variant::null()));
    EXPECT_FALSE(cxVarIsBlob(Variant(qint32(5))));

    for (const Variant& value :
         {Variant(Pad(78) + png), Variant(array), Variant(QString::fromLatin1(png))}) {
        TPicture picture;
        LoadPicturePatch(picture, value);
        ASSERT_FALSE(picture.IsEmpty()) << value.debugString().toStdString();
        EXPECT_EQ(picture.Image().size(), QSize(6, 4));
        EXPECT_EQ(picture.Data(), png);
    }
    for (const Variant& value :
         {Variant::null(), Variant(qint32(7)), Variant(QStringLiteral("\u0100 not bytes")),
          Variant(QByteArray("II\x2A\x00", 4) + Pad(20))}) {
        TPicture picture;
        // A PNG is loaded first, so emptiness proves that the second call cleared the picture.
        LoadPicturePatch(picture, Variant(png));
        LoadPicturePatch(picture, value);
        EXPECT_TRUE(picture.IsEmpty());
    }
}

TEST_F(PicturePatchTest, ThumbnailSwitchGivesA256SquareOnWhite) {
    Thumbnails = true;
    TPicture picture;
    // With the switch on, the picture becomes a 256 x 256 thumbnail on white. 1024 x 512 scales by
    // 0.25 to 256 x 128, centered at y = 64.
    LoadPicturePatch(picture, Variant(Pad(8) + Encode(TestImage(1024, 512), "PNG")));
    ASSERT_FALSE(picture.IsEmpty());
    EXPECT_EQ(picture.Image().size(), QSize(256, 256));
    EXPECT_EQ(DrawnRect(picture.Image(), Qt::white), QRect(0, 64, 256, 128));

    LoadPicturePatch(picture, Variant(QByteArray("no picture here").repeated(8)));
    EXPECT_TRUE(picture.IsEmpty());
}

} // namespace

// GetCodecID maps a MIME type to a Qt format name whatever its case, and gives an empty name when
// no writer matches. Each name found is checked by writing and reading back a 4 x 3 image.
TEST(ImageWriters, FoundByMimeTypeWhateverItsCase) {
    const struct {
        const char* Mime;
        const char* Format; // empty: no writer
    } cases[] = {
        {"image/png", "PNG"},
        {"IMAGE/PNG", "PNG"},
        {"Image/Png", "PNG"},
        {"image/jpeg", "JPG"},
        {"image/bmp", "BMP"},
        {"image/x-unknown", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mime);
        const QByteArray format = GetCodecID(QLatin1String(c.Mime));
        EXPECT_EQ(format, QByteArray(c.Format));
        if (!format.isEmpty()) {
            // The format found writes a picture that reads back.
            QImage image(4, 3, QImage::Format_RGB32);
            image.fill(Qt::red);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            EXPECT_TRUE(image.save(&buffer, format.constData()));
            EXPECT_EQ(QImage::fromData(bytes).size(), QSize(4, 3));
        }
    }
}
