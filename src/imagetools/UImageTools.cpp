#include "imagetools/UImageTools.h"

#include "platform/db/DataSet.h"
#include "platform/db/Exceptions.h"
#include "platform/db/Fields.h"
#include "platform/db/Variant.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <cmath>
#include <memory>

bool Thumbnails = false;

namespace {

// Qt refuses to decode pictures above 128 MB of pixels; stored photos pass that easily.
// The raised bound still stops a small file that claims an absurd size.
constexpr int PictureAllocationLimitMB = 1024;

void RaiseDecodeLimit() {
    if (QImageReader::allocationLimit() < PictureAllocationLimitMB)
        QImageReader::setAllocationLimit(PictureAllocationLimitMB);
}

quint16 ReadUInt16LE(const QByteArray& b, int at) {
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}

quint32 ReadUInt32LE(const QByteArray& b, int at) {
    return quint32(ReadUInt16LE(b, at)) | (quint32(ReadUInt16LE(b, at + 2)) << 16);
}

// The bytes [offset, offset + count) when the stream is longer than offset + count.
bool ReadSignature(QIODevice& stream, qint64 offset, int count, QByteArray& bytes) {
    if (stream.size() <= offset + count || !stream.seek(offset))
        return false;
    bytes = stream.read(count);
    return bytes.size() == count;
}

bool IsJPEG(QIODevice& s, qint64 offset) {
    QByteArray b;
    return ReadSignature(s, offset, 3, b) && b == QByteArray("\xFF\xD8\xFF", 3);
}

bool IsPNG(QIODevice& s, qint64 offset) {
    QByteArray b;
    return ReadSignature(s, offset, 8, b) && b == QByteArray("\x89PNG\r\n\x1A\n", 8);
}

bool IsGIF(QIODevice& s, qint64 offset) {
    QByteArray b;
    if (!ReadSignature(s, offset, 6, b))
        return false;
    b = b.toUpper();
    return b == "GIF87A" || b == "GIF89A";
}

bool IsTIFF(QIODevice& s, qint64 offset) {
    QByteArray b;
    if (!ReadSignature(s, offset, 8, b))
        return false;
    return (b.startsWith("II") && ReadUInt16LE(b, 2) == 42) ||
           b.startsWith(QByteArray("MM\x00\x2A", 4));
}

bool IsBMP(QIODevice& s, qint64 offset) {
    QByteArray b;
    if (!ReadSignature(s, offset, 18, b) || !b.startsWith("BM"))
        return false;
    const quint32 infoHeaderSize = ReadUInt32LE(b, 14);
    return infoHeaderSize == 40 || infoHeaderSize == 12;
}

bool IsICO(QIODevice& s, qint64 offset) {
    QByteArray b;
    if (!ReadSignature(s, offset, 6, b))
        return false;
    const quint16 count = ReadUInt16LE(b, 4);
    return ReadUInt16LE(b, 0) == 0 && ReadUInt16LE(b, 2) < 2 && count >= 1 && count <= 255;
}

const char* QtFormatName(TImageFormat format) {
    switch (format) {
    case ifJPEG:
        return "jpeg";
    case ifPNG:
        return "png";
    case ifGIF:
        return "gif";
    case ifBMP:
        return "bmp";
    case ifICO:
        return "ico";
    default:
        return nullptr;
    }
}

std::unique_ptr<QIODevice> BlobStream(TField* field, TBlobStreamMode mode) {
    QN_ASSERT(field != nullptr);
    QN_ASSERT(field->DataSet() != nullptr);
    std::unique_ptr<QIODevice> stream = field->DataSet()->CreateBlobStream(field, mode);
    QN_ASSERT(stream != nullptr);
    return stream;
}

// Rounds halves to the even neighbour.
int RoundEven(double value) {
    const double down = std::floor(value);
    const double fraction = value - down;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(down, 2.0) != 0.0))
        return int(down) + 1;
    return int(down);
}

// A blob cell value's bytes; false for a value that holds none.
bool VariantBytes(const Variant& value, QByteArray& bytes) {
    try {
        if (value.isArray()) {
            bytes.clear();
            for (const Variant& element : value.toArray()) {
                const qint64 b = element.toInt64();
                if (b < 0 || b > 255)
                    return false;
                bytes.append(char(b));
            }
            return true;
        }
        bytes = value.toBytes();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

// --- TPicture ---

QByteArray TPicture::Data() const {
    if (FData.isEmpty() && !FImage.isNull()) {
        QBuffer buffer(&FData);
        buffer.open(QIODevice::WriteOnly);
        FImage.save(&buffer, "BMP");
    }
    return FData;
}

void TPicture::Clear() {
    FImage = QImage();
    FFormat = ifNone;
    FData.clear();
    Changed();
}

void TPicture::Assign(const QImage& image) {
    FImage = image;
    FFormat = image.isNull() ? ifNone : ifBMP;
    FData.clear(); // encoded when asked for
    Changed();
}

void TPicture::AssignEncoded(const QImage& image, TImageFormat format, const QByteArray& data) {
    FImage = image;
    FFormat = image.isNull() ? ifNone : format;
    FData = image.isNull() ? QByteArray() : data;
    Changed();
}

void TPicture::Changed() {
    if (OnChange)
        OnChange();
}

// --- format test ---

TImageFormat CheckOffset(QIODevice& stream, qint64 offset) {
    const qint64 position = stream.pos();
    TImageFormat format = ifNone;
    if (IsJPEG(stream, offset))
        format = ifJPEG;
    else if (IsPNG(stream, offset))
        format = ifPNG;
    else if (IsGIF(stream, offset))
        format = ifGIF;
    else if (IsTIFF(stream, offset))
        format = ifTIFF;
    else if (IsBMP(stream, offset))
        format = ifBMP;
    else if (IsICO(stream, offset))
        format = ifICO;
    stream.seek(position);
    return format;
}

void GetImageFormat(QIODevice& stream, TImageFormat& format, qint64& offset) {
    for (const qint64 at : ImageSignatureOffsets) {
        format = CheckOffset(stream, at);
        if (format != ifNone) {
            offset = at;
            return;
        }
    }
    format = ifNone;
    offset = 0;
}

TImageFormat GetImageFormat(QIODevice& stream) {
    TImageFormat format;
    qint64 offset;
    GetImageFormat(stream, format, offset);
    return format;
}

TImageFormat GetImageFormat(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    return GetImageFormat(file);
}

TImageFormat GetImageFormat(TField* field) {
    return GetImageFormat(*BlobStream(field, bmRead));
}

TImageFormat GetImageFormat(const TPicture& picture) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    SaveImageToStream(picture, buffer);
    return GetImageFormat(buffer);
}

bool IsSupportedFormat(TImageFormat format) {
    return QtFormatName(format) != nullptr;
}

bool IsSupportedImage(TField* field) {
    return IsSupportedFormat(GetImageFormat(field));
}

bool IsSupportedImage(const QString& fileName) {
    return IsSupportedFormat(GetImageFormat(fileName));
}

// --- loading and saving ---

void LoadPictureFromStream(TPicture& picture, QIODevice& stream) {
    TImageFormat format;
    qint64 offset;
    GetImageFormat(stream, format, offset);
    const char* qtFormat = QtFormatName(format);
    if (!qtFormat || !stream.seek(offset)) {
        picture.Clear();
        return;
    }
    QByteArray data = stream.readAll();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    RaiseDecodeLimit();
    QImageReader reader(&buffer, qtFormat);
    reader.setDecideFormatFromContent(false);
    const QImage image = reader.read(); // an icon's first image
    if (image.isNull()) {
        picture.Clear();
        return;
    }
    picture.AssignEncoded(image, format, data);
}

void LoadImageFromStream(TPicture& picture, QIODevice& stream) {
    LoadPictureFromStream(picture, stream);
}

void SaveImageToStream(const TPicture& picture, QIODevice& stream) {
    if (picture.IsEmpty())
        return;
    stream.seek(0);
    stream.write(picture.Data());
}

void LoadImageFromBlobField(TPicture& picture, TField* field) {
    LoadImageFromStream(picture, *BlobStream(field, bmRead));
}

void SaveImageToBlobField(const TPicture& picture, TField* field) {
    // The write stream stores its content into the record when it is freed.
    SaveImageToStream(picture, *BlobStream(field, bmWrite));
}

// --- thumbnails ---

void CreateThumbnail(const QImage& bitmap, TPicture& target, int width, const QColor& background,
                     int height) {
    if (width <= 0)
        throw Exception(QString::fromLatin1(ThumbnailInvalidWidth));
    if (height <= 0)
        throw Exception(QString::fromLatin1(ThumbnailInvalidHeight));
    QImage thumbnail(width, height, QImage::Format_RGB32);
    thumbnail.fill(background);
    {
        QPainter painter(&thumbnail);
        const int sourceWidth = bitmap.width();
        const int sourceHeight = bitmap.height();
        if (sourceWidth <= width && sourceHeight <= height) {
            painter.drawImage(QPoint((width - sourceWidth) / 2, (height - sourceHeight) / 2),
                              bitmap);
        } else {
            // Fit inside the target: the side that is relatively longer fills it.
            const double ratio = double(sourceWidth) / sourceHeight;
            int w = width;
            int h = height;
            if (ratio > double(width) / height)
                h = qMax(1, RoundEven(width / ratio));
            else
                w = qMax(1, RoundEven(ratio * height));
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRect((width - w) / 2, (height - h) / 2, w, h), bitmap);
        }
    }
    target.Assign(thumbnail);
}

// --- picture cells ---

bool cxVarIsBlob(const Variant& value) {
    return value.type() == VarType::String || value.type() == VarType::Bytes || value.isArray();
}

void LoadPicturePatch(TPicture& picture, const Variant& value) {
    QByteArray bytes;
    if (!cxVarIsBlob(value) || !VariantBytes(value, bytes)) {
        picture.Clear();
        return;
    }
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    if (!Thumbnails) {
        LoadPictureFromStream(picture, stream);
        return;
    }
    TPicture loaded;
    LoadPictureFromStream(loaded, stream);
    if (loaded.IsEmpty()) // no picture in the value: the cell stays empty
        picture.Clear();
    else
        CreateThumbnail(loaded.Image(), picture, 256, QColor(0xFF, 0xFF, 0xFF), 256);
}

QByteArray GetCodecID(const QString& mimeType) {
    const QByteArray wanted = mimeType.trimmed().toLatin1().toLower();
    for (const QByteArray& supported : QImageWriter::supportedMimeTypes())
        if (supported.toLower() == wanted) {
            const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(supported);
            return formats.isEmpty() ? QByteArray() : formats.first().toUpper();
        }
    return {};
}
