#include "platform/text/Vmx_System_DetectEncoding.h"

#include "platform/db/Exceptions.h"

#include <QFile>
#include <QFileInfo>

namespace {

[[noreturn]] void RaiseFileError(const QFile& file, const char* what) {
    throw Exception(QLatin1String(what) + QStringLiteral(" \"") + file.fileName() +
                    QStringLiteral("\". ") + file.errorString());
}

void OpenForReading(QFile& file) {
    if (!file.open(QIODevice::ReadOnly))
        RaiseFileError(file, "Cannot open file");
}

QByteArray ReadAtMost(QFile& file, qint64 size) {
    const QByteArray bytes = file.read(size);
    if (bytes.isEmpty() && size > 0 && file.error() != QFileDevice::NoError)
        RaiseFileError(file, "Cannot read file");
    return bytes;
}

bool IsAsciiOrUnknown(const rCharsetInfo& info) {
    return info.CodePage == CP_DEFAULT || info.CodePage == -1;
}

TTextEncoding EncodingOfCodePage(int codePage) {
    switch (codePage) {
    case CP_UTF16LE:
        return TTextEncoding::Utf16LE();
    case CP_UTF16BE:
        return TTextEncoding::Utf16BE();
    case CP_UTF8:
        return TTextEncoding::Utf8();
    default:
        break;
    }
    // A character set this system cannot convert: bytes kept as Windows-1252.
    return TTextEncoding::FromCodePage(codePage).value_or(TTextEncoding::Windows1252());
}

} // namespace

void DetectCharsetInfo(const char* buffer, qsizetype length, rCharsetInfo& info) {
    if (!buffer) {
        info = Utf8Charset();
        return;
    }
    info = DetectCharset(QByteArrayView(buffer, std::max<qsizetype>(length, 0)));
}

void DetectCharsetInfo(const QString& fileName, rCharsetInfo& info) {
    info = UnknownCharset();
    if (!QFileInfo(fileName).isFile())
        return;
    QFile file(fileName);
    OpenForReading(file);
    const QByteArray head = ReadAtMost(file, std::min(file.size(), MaxDetectionBytes));
    if (!head.isEmpty())
        info = DetectCharset(head, file.size() > head.size());
}

TTextEncoding EncodingForCharset(const rCharsetInfo& info, QByteArrayView allBytes) {
    if (IsAsciiOrUnknown(info))
        return IsValidUtf8(allBytes) ? TTextEncoding::Utf8() : TTextEncoding::Windows1252();
    return EncodingOfCodePage(info.CodePage);
}

TTextEncoding GetFileEncoding(const QString& fileName) {
    rCharsetInfo info;
    DetectCharsetInfo(fileName, info);
    if (!IsAsciiOrUnknown(info))
        return EncodingOfCodePage(info.CodePage);
    // The whole file decides, read in pieces so that a large file is never held at once.
    TUtf8Validator validator;
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            const QByteArray piece = ReadAtMost(file, 1 << 20);
            if (piece.isEmpty() || !validator.Feed(piece))
                break;
        }
    }
    return validator.Finish() ? TTextEncoding::Utf8() : TTextEncoding::Windows1252();
}

void LoadStrings(QStringList& list, const QString& fileName) {
    QFile file(fileName);
    OpenForReading(file);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        RaiseFileError(file, "Cannot read file");
    const qsizetype head = std::min<qsizetype>(bytes.size(), MaxDetectionBytes);
    const rCharsetInfo info = DetectCharset(QByteArrayView(bytes).first(head), head < bytes.size());
    const TTextEncoding encoding = EncodingForCharset(info, bytes);
    const QByteArray preamble = encoding.Preamble();
    const qsizetype skip = !preamble.isEmpty() && bytes.startsWith(preamble) ? preamble.size() : 0;
    list = TextToLines(encoding.Decode(QByteArrayView(bytes).sliced(skip)));
}

QStringList TextToLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\n' && c != u'\r')
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}
