#include "exchange/widgets/UGenHTML.h"

#include "exchange/UDataSetExporter.h"
#include "imagetools/UImageTools.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const QString LineEnd = QStringLiteral("\r\n");
// Rows written are handed to the file in pieces of about this size.
constexpr qsizetype FlushSize = 256 * 1024;

// How a text is written: as element content, as element content where line feeds become line
// breaks and carriage returns blanks (memo fields), or as an attribute value.
enum class TEscape { Text, Memo, Attribute };

bool IsSpecial(char16_t c, TEscape mode) {
    if (c < 0x20)
        return c != u'\t' || mode == TEscape::Attribute;
    switch (c) {
    case u'&':
    case u'<':
    case u'>':
        return true;
    case u'"':
        return mode == TEscape::Attribute;
    default:
        // Surrogates (paired or not) and the two non-characters XML forbids.
        return (c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE;
    }
}

// Appends the text so that it reads back as itself: markup characters as references, line
// ends as the mode says, and the characters XML 1.0 cannot hold (control characters, lone
// surrogates) as U+FFFD.
void AppendEscaped(QString& out, QStringView text, TEscape mode) {
    qsizetype plain = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (!IsSpecial(c, mode))
            continue;
        out.append(text.mid(plain, i - plain));
        plain = i + 1;
        switch (c) {
        case u'&':
            out.append(QLatin1String("&amp;"));
            break;
        case u'<':
            out.append(QLatin1String("&lt;"));
            break;
        case u'>':
            out.append(QLatin1String("&gt;"));
            break;
        case u'"':
            out.append(QLatin1String("&quot;"));
            break;
        case u'\n':
            out.append(mode == TEscape::Memo        ? QLatin1String("<br />")
                       : mode == TEscape::Attribute ? QLatin1String("&#10;")
                                                    : QLatin1String("\n"));
            break;
        case u'\r':
            out.append(mode == TEscape::Memo        ? QLatin1String(" ")
                       : mode == TEscape::Attribute ? QLatin1String("&#13;")
                                                    : QLatin1String("\r"));
            break;
        case u'\t':
            out.append(QLatin1String("&#9;"));
            break;
        default:
            if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
                out.append(text.mid(i, 2));
                plain = ++i + 1;
            } else {
                out.append(QChar(0xFFFD));
            }
            break;
        }
    }
    out.append(text.mid(plain));
}

QString Escaped(QStringView text, TEscape mode) {
    QString out;
    AppendEscaped(out, text, mode);
    return out;
}

// The extension a picture of the format is saved with; none for other content.
QString PictureExtension(TImageFormat format) {
    switch (format) {
    case ifJPEG:
        return QStringLiteral(".jpg");
    case ifPNG:
        return QStringLiteral(".png");
    case ifGIF:
        return QStringLiteral(".gif");
    case ifTIFF:
        return QStringLiteral(".tiff");
    case ifBMP:
        return QStringLiteral(".bmp");
    case ifICO:
        return QStringLiteral(".ico");
    default:
        return QString();
    }
}

bool RightAligned(TFieldType type) {
    return type == ftInteger || type == ftLargeint || type == ftFloat;
}

bool PictureField(TFieldType type) {
    return type == ftBlob || type == ftGraphic || type == ftTypedBinary;
}

bool MemoField(TFieldType type) {
    return type == ftMemo || type == ftWideMemo;
}

} // namespace

EReportStopped::EReportStopped()
    : Exception(QStringLiteral("The report was stopped; no file was written.")) {}

QString DefaultReportDirectory() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() || !QFileInfo(documents).isDir() ? QDir::homePath() : documents;
}

QString CompleteReportFileName(const QString& fileName, const QString& folder) {
    if (fileName.isEmpty())
        return fileName;
    QString name = fileName;
    if (!name.contains(QLatin1Char('/')))
        name = QDir(folder.isEmpty() ? DefaultReportDirectory() : folder).filePath(name);
    if (QFileInfo(name).suffix().isEmpty() && !name.endsWith(QLatin1Char('.')))
        name += QStringLiteral(".html");
    return name;
}

QString ReportPicturesFolder(const QString& reportFileName) {
    const QFileInfo info(reportFileName);
    return QDir(info.path()).filePath(info.completeBaseName() + QStringLiteral("_files"));
}

// --- the writer ---

// Writes one report: the file through a QSaveFile, the pictures beside it. Without Commit the
// destructor leaves nothing behind.
class TGenHTML::TWriter {
public:
    explicit TWriter(const QString& fileName) : FFile(fileName) {
        const QFileInfo info(fileName);
        FPicturesFolder = ReportPicturesFolder(fileName);
        FPicturesLink = QString::fromLatin1(QUrl::toPercentEncoding(info.completeBaseName())) +
                        QStringLiteral("_files/");
        if (!FFile.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("Cannot create the file %1: %2")
                                .arg(QDir::toNativeSeparators(fileName), FFile.errorString()));
        FText.reserve(FlushSize + 4096);
    }

    ~TWriter() {
        if (!FCommitted)
            FFile.cancelWriting();
        for (const TPicture& picture : FPictures)
            QFile::remove(picture.Temporary);
        if (FCreatedFolder)
            QDir().rmdir(FPicturesFolder); // only when empty
    }

    QString& Text() { return FText; }

    void Flush() {
        if (FText.isEmpty())
            return;
        const QByteArray bytes = FText.toUtf8();
        FText.clear();
        if (FFile.write(bytes) != bytes.size())
            throw Exception(
                QStringLiteral("Cannot write the file %1: %2")
                    .arg(QDir::toNativeSeparators(FFile.fileName()), FFile.errorString()));
    }
    void MaybeFlush() {
        if (FText.size() >= FlushSize)
            Flush();
    }

    // The report takes its place, then the pictures take theirs.
    void Commit() {
        Flush();
        if (!FFile.commit())
            throw Exception(
                QStringLiteral("Cannot write the file %1: %2")
                    .arg(QDir::toNativeSeparators(FFile.fileName()), FFile.errorString()));
        FCommitted = true;
        // Pictures are as readable as the report (a temporary file is its owner's alone).
        const QFileDevice::Permissions permissions = QFile::permissions(FFile.fileName());
        for (TPicture& picture : FPictures) {
            QFile::setPermissions(picture.Temporary, permissions);
            // rename() replaces a picture of an earlier report in one step.
            if (::rename(QFile::encodeName(picture.Temporary).constData(),
                         QFile::encodeName(picture.Final).constData()) != 0)
                throw Exception(QStringLiteral("Cannot write the picture %1: %2")
                                    .arg(QDir::toNativeSeparators(picture.Final),
                                         QString::fromLocal8Bit(std::strerror(errno))));
            picture.Temporary.clear();
        }
    }

    // Writes the picture's stored bytes (from its signature on) as the next picture; the
    // link to it, relative to the report. Until Commit it waits under a temporary name, so
    // the pictures of an earlier report of that name stay as they are.
    QString WritePicture(const QByteArray& bytes, int number) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        TImageFormat format = ifNone;
        qint64 offset = 0;
        GetImageFormat(buffer, format, offset);
        const QString name = QStringLiteral("image%1%2").arg(number).arg(PictureExtension(format));
        if (!QFileInfo(FPicturesFolder).isDir()) {
            if (!QDir().mkpath(FPicturesFolder))
                throw Exception(QStringLiteral("Cannot create the folder %1")
                                    .arg(QDir::toNativeSeparators(FPicturesFolder)));
            FCreatedFolder = true;
        }
        const QString path = QDir(FPicturesFolder).filePath(name);
        QTemporaryFile picture(
            QDir(FPicturesFolder).filePath(QStringLiteral(".") + name + QStringLiteral(".XXXXXX")));
        picture.setAutoRemove(false);
        const QByteArray data = bytes.mid(offset);
        const bool opened = picture.open();
        if (opened)
            FPictures.push_back({picture.fileName(), path});
        if (!opened || picture.write(data) != data.size() || !picture.flush())
            throw Exception(QStringLiteral("Cannot write the picture %1: %2")
                                .arg(QDir::toNativeSeparators(path), picture.errorString()));
        return FPicturesLink + name;
    }

private:
    QSaveFile FFile;
    QString FText;
    QString FPicturesFolder;
    QString FPicturesLink;
    struct TPicture {
        QString Temporary;
        QString Final;
    };
    std::vector<TPicture> FPictures;
    bool FCreatedFolder = false;
    bool FCommitted = false;
};

// --- the report ---

TGenHTML::TGenHTML() = default;
TGenHTML::~TGenHTML() = default;

void TGenHTML::SetFileName(const QString& value) {
    FFileName = value.isEmpty() || value.contains(QLatin1Char('/'))
                    ? value
                    : QDir(DefaultReportDirectory()).filePath(value);
}

void TGenHTML::Generate() {
    FImageCount = 0;
    if (!FDataSet)
        throw Exception(QStringLiteral("There is no data to report."));
    if (FFileName.isEmpty())
        throw Exception(QStringLiteral("The report has no file name."));
    FDataSet->First();
    std::vector<TField*> fields;
    for (const auto& field : FDataSet->Fields())
        if (field->Visible())
            fields.push_back(field.get());

    TWriter writer(FFileName);
    QString& out = writer.Text();
    // The head, one part a line.
    out += QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                          "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">") +
           LineEnd + QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>") +
           LineEnd + QStringLiteral("<title>");
    QString documentTitle = FTitle;
    documentTitle.replace(QLatin1Char('\r'), QLatin1Char(' '));
    documentTitle.replace(QLatin1Char('\n'), QLatin1Char(' '));
    AppendEscaped(out, documentTitle, TEscape::Text);
    out += QStringLiteral("</title>") + LineEnd +
           QStringLiteral(
               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />") +
           LineEnd + QStringLiteral("<style type=\"text/css\">") + LineEnd +
           QStringLiteral("th{font-family: sans-serif; font-size: 8pt;}") + LineEnd +
           QStringLiteral("td{font-family: sans-serif; font-size: 8pt;}") + LineEnd +
           QStringLiteral("</style>") + LineEnd + QStringLiteral("</head>") + LineEnd +
           QStringLiteral("<body>") + LineEnd;

    // The parts every page repeats: the title above the table, the table's head row.
    QString pageHead;
    if (!FTitle.isEmpty())
        pageHead += QStringLiteral("<p>") + Escaped(FTitle, TEscape::Memo) +
                    QStringLiteral("</p>") + LineEnd;
    pageHead += QStringLiteral("<table border=\"1\" bgcolor=\"White\" cellspacing=\"0\" "
                               "cellpadding=\"2\">") +
                LineEnd + QStringLiteral("<tr>");
    for (TField* field : fields) {
        const QString title = field->DisplayName();
        pageHead += QStringLiteral("<th>") +
                    (title.isEmpty() ? QStringLiteral("&#160;") : Escaped(title, TEscape::Text)) +
                    QStringLiteral("</th>");
    }
    pageHead += QStringLiteral("</tr>") + LineEnd;

    const qint64 rowLimit =
        FRowsPerPage > 0 ? qint64(FRowsPerPage) : std::numeric_limits<qint64>::max();
    TExportCellReader cells;
    qint64 rowsWritten = 0;
    int pages = 0;
    do {
        if (FRowsPerPage > 0)
            out += QStringLiteral("<div style=\"page-break-after: always\">") + LineEnd;
        out += pageHead;
        // Rows are numbered from 1 on each page; odd ones are shaded.
        for (qint64 row = 1; row <= rowLimit && !FDataSet->Eof(); ++row) {
            cells.BeginRow(FDataSet);
            const bool shaded = row % 2 == 1;
            out += QStringLiteral("<tr>");
            for (TField* field : fields) {
                const TFieldType type = field->DataType();
                out += QStringLiteral("<td");
                if (RightAligned(type))
                    out += QStringLiteral(" align=\"right\"");
                if (shaded)
                    out += QStringLiteral(" bgcolor=\"#F8F8F8\"");
                out += QLatin1Char('>');
                const qsizetype contentStart = out.size();
                const TExportCell cell = cells.Read(field, true);
                QByteArray picture;
                bool isPicture = false;
                switch (cell.Kind) {
                case TExportCell::ckNull:
                    break;
                case TExportCell::ckBlob:
                    isPicture = true;
                    picture = cell.Bytes;
                    break;
                case TExportCell::ckUnsupported:
                    if (PictureField(type)) {
                        isPicture = true;
                        picture = FDataSet->GetBlobFieldData(field);
                    } else {
                        AppendEscaped(out, field->DisplayText(), TEscape::Text);
                    }
                    break;
                default:
                    AppendEscaped(out, cell.Text, MemoField(type) ? TEscape::Memo : TEscape::Text);
                    break;
                }
                if (isPicture && !picture.isEmpty()) {
                    const QString link = writer.WritePicture(picture, ++FImageCount);
                    out += QStringLiteral("<img src=\"") + Escaped(link, TEscape::Attribute) +
                           QStringLiteral("\" border=\"0\" alt=\"\" />");
                } else if (out.size() == contentStart) {
                    out += QStringLiteral("&#160;"); // an empty cell keeps its borders
                }
                out += QStringLiteral("</td>");
            }
            out += QStringLiteral("</tr>") + LineEnd;
            writer.MaybeFlush();
            ++rowsWritten;
            if (OnProgress && rowsWritten % ProgressInterval == 0) {
                bool stop = false;
                OnProgress(rowsWritten, stop);
                if (stop)
                    throw EReportStopped();
            }
            FDataSet->Next();
        }
        out += QStringLiteral("</table>") + LineEnd;
        if (FRowsPerPage > 0)
            out += QStringLiteral("</div>") + LineEnd;
        ++pages;
    } while (!FDataSet->Eof() && (FPages <= 0 || pages < FPages));
    out += QStringLiteral("</body>") + LineEnd + QStringLiteral("</html>") + LineEnd;
    writer.Commit();
}

void GenerateHTML(TDataSet* dataSet, const QString& fileName, const QString& title, int rowsPerPage,
                  int pages) {
    TGenHTML report;
    report.SetDataSet(dataSet);
    report.SetFileName(fileName);
    report.SetTitle(title);
    report.SetRowsPerPage(rowsPerPage);
    report.SetPages(pages);
    report.Generate();
}
