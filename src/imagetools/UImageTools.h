#pragma once

// Picture formats recognised from a value's first bytes, pictures loaded from streams and
// blob fields whatever their format, and fixed-size thumbnails. A picture keeps the bytes it
// was read from and writes exactly those back, so a stored GIF or JPEG is never re-encoded;
// only an image given as pixels (pasted, or a thumbnail) is encoded, as BMP.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <functional>

class QIODevice;
class TField;
class Variant;

enum TImageFormat : quint8 {
    ifNone = 0,
    ifJPEG = 1,
    ifPNG = 2,
    ifGIF = 3,
    ifTIFF = 4, // recognised, never loaded
    ifBMP = 5,
    ifICO = 6,
};

// The offsets at which a signature is looked for, in order: plain data, then the two
// wrapper headers seen in front of pictures in the wild.
inline constexpr qint64 ImageSignatureOffsets[] = {0, 8, 78};

inline constexpr const char* ThumbnailInvalidWidth = "Cannot create thumbnail: invalid width";
inline constexpr const char* ThumbnailInvalidHeight = "Cannot create thumbnail: invalid height";

// The process-wide switch for showing picture cells as 256 x 256 thumbnails (off by default;
// set at start-up from the settings).
extern bool Thumbnails;

// A decoded picture with the encoded bytes it came from.
class TPicture {
public:
    bool IsEmpty() const { return FImage.isNull(); }
    const QImage& Image() const { return FImage; }
    // The format of Data(): the format it was read in, BMP for an assigned image.
    TImageFormat Format() const { return IsEmpty() ? ifNone : FFormat; }
    // The encoded picture: the bytes read (from the signature on), or the assigned image
    // encoded as BMP. Empty for an empty picture.
    QByteArray Data() const;

    void Clear();
    // Takes pixels (a pasted image, a thumbnail): encoded as BMP when written.
    void Assign(const QImage& image);
    // Takes a decoded image with the bytes it was decoded from.
    void AssignEncoded(const QImage& image, TImageFormat format, const QByteArray& data);

    // Called after every change, so the control showing the picture repaints.
    std::function<void()> OnChange;

private:
    void Changed();

    QImage FImage;
    TImageFormat FFormat = ifNone;
    mutable QByteArray FData;
};

// The format whose signature starts at offset (ifNone when none does). A signature counts
// only when the stream is longer than offset plus the bytes tested. The stream's position
// is kept.
TImageFormat CheckOffset(QIODevice& stream, qint64 offset);

// Tries the offsets 0, 8 and 78 in turn; offset is where the signature was found (0 when
// none was). The stream's position is kept.
void GetImageFormat(QIODevice& stream, TImageFormat& format, qint64& offset);
TImageFormat GetImageFormat(QIODevice& stream);
// Raises Exception when the file cannot be opened for reading.
TImageFormat GetImageFormat(const QString& fileName);
// The field's value as read through its blob stream; a null field is an assertion failure.
TImageFormat GetImageFormat(TField* field);
TImageFormat GetImageFormat(const TPicture& picture);

// JPEG, PNG, GIF, BMP or ICO.
bool IsSupportedFormat(TImageFormat format);
bool IsSupportedImage(TField* field);
bool IsSupportedImage(const QString& fileName);

// Loads the picture found in the stream (at offset 0, 8 or 78). Unrecognised, unsupported
// or damaged data leaves the picture empty; nothing is raised.
void LoadPictureFromStream(TPicture& picture, QIODevice& stream);
// The same for the picture of a control (its OnChange repaints the control).
void LoadImageFromStream(TPicture& picture, QIODevice& stream);
// Writes the picture's bytes at position 0 of the stream; an empty picture writes nothing.
void SaveImageToStream(const TPicture& picture, QIODevice& stream);
void LoadImageFromBlobField(TPicture& picture, TField* field);
// Replaces the field's value with the picture's bytes (an empty picture gives an empty
// value). The dataset must be editing.
void SaveImageToBlobField(const TPicture& picture, TField* field);

// Draws bitmap centred on a width x height background: unscaled when it fits, else scaled to
// fit inside, keeping its proportions (at least one pixel each way). Raises Exception with
// the invalid width or height message for a size of 0 or less.
void CreateThumbnail(const QImage& bitmap, TPicture& target, int width, const QColor& background,
                     int height);

// Whether a cell value holds bytes that may be a picture: a string or an array.
bool cxVarIsBlob(const Variant& value);
// Loads a picture cell's value: blob values as pictures (as 256 x 256 thumbnails on white
// when Thumbnails is on), anything else empties the picture.
void LoadPicturePatch(TPicture& picture, const Variant& value);

// The image format whose writer produces the MIME type, matched without regard to case
// ("image/PNG" finds PNG); empty when no writer does. Nothing is checked at start-up: a
// format without a writer shows only when a picture is written in it.
QByteArray GetCodecID(const QString& mimeType);
