#include "exchange/UTextExport.h"

#include "platform/db/Exceptions.h"

namespace {

// Text is encoded and written in blocks of about this many characters.
constexpr qsizetype FlushSize = 64 * 1024;

} // namespace

QString TTextExporter::LostCharactersMessage(qint64 count) {
    return QStringLiteral("%1 characters that the chosen encoding cannot hold have been saved "
                          "as \"?\"")
        .arg(count);
}

void TTextExporter::InitializeExport(QIODevice& stream) {
    (void)stream;
    FPending.clear();
    FLostCharacters = 0;
}

void TTextExporter::FinalizeExport(QIODevice& stream) {
    Flush(stream);
    if (FLostCharacters > 0)
        AddToErrorLog(LostCharactersMessage(FLostCharacters));
}

void TTextExporter::WritePreamble(QIODevice& stream) {
    Flush(stream);
    WriteBytes(stream, FEncoding.Preamble());
}

void TTextExporter::WriteString(QIODevice& stream, const QString& text) {
    FPending += text;
    if (FPending.size() >= FlushSize)
        Flush(stream);
}

void TTextExporter::Flush(QIODevice& stream) {
    if (FPending.isEmpty())
        return;
    FEncoded.resize(0);
    if (!FEncoding.Encode(FPending, FEncoded))
        FEncoded = EncodeLossy(FPending);
    FPending.resize(0); // keeps the buffer for the next block
    WriteBytes(stream, FEncoded);
}

void TTextExporter::WriteBytes(QIODevice& stream, const QByteArray& bytes) {
    if (!bytes.isEmpty() && stream.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Cannot write the export: %1").arg(stream.errorString()));
}

QByteArray TTextExporter::EncodeLossy(const QString& text) {
    QByteArray result;
    QByteArray question;
    FEncoding.Encode(QStringLiteral("?"), question);
    QByteArray one;
    for (qsizetype i = 0; i < text.size();) {
        // A character outside the basic plane is a surrogate pair: encoded as one.
        const qsizetype length =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                ? 2
                : 1;
        const QStringView character = QStringView(text).mid(i, length);
        i += length;
        one.resize(0);
        if (FEncoding.Encode(character, one)) {
            result += one;
        } else {
            result += question;
            ++FLostCharacters;
        }
    }
    return result;
}
