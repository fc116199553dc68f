#include "workbench/widgets/UPrinting.h"

#include "platform/db/DataSet.h"
#include "platform/db/DisabledControls.h"
#include "platform/db/Exceptions.h"
#include "platform/db/Fields.h"
#include "workbench/widgets/DataTools.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <Qsci/qsciprinter.h>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace {

// The grid link reports its reading progress after every this many rows.
constexpr int ProgressRows = 250;
// A column is never wider than this many average characters; longer texts are cut.
constexpr int MaxColumnChars = 60;

} // namespace

// --- the link ---

void TReportLink::ApplyPageLayout(QPrinter& printer) const {
    printer.setPageOrientation(FOptions.Orientation);
    printer.setPageMargins(FOptions.Margins, QPageLayout::Millimeter);
}

void TReportLink::TakePageLayout(const QPrinter& printer) {
    const QPageLayout layout = printer.pageLayout();
    FOptions.Orientation = layout.orientation();
    FOptions.Margins = layout.margins(QPageLayout::Millimeter);
}

TReportLink::TPageFrame TReportLink::PageFrame(QPrinter& printer) const {
    TPageFrame frame;
    frame.Paper = printer.pageLayout().paintRectPixels(printer.resolution());
    frame.TitleFont = QGuiApplication::font();
    frame.TitleFont.setBold(true);
    frame.TitleFont.setPointSizeF(frame.TitleFont.pointSizeF() * 1.25);
    frame.FootFont = QGuiApplication::font();
    const QFontMetricsF titleMetrics(frame.TitleFont, &printer);
    const QFontMetricsF footMetrics(frame.FootFont, &printer);
    frame.TitleHeight = FOptions.Title.isEmpty() ? 0 : titleMetrics.height() * 1.6;
    frame.FootHeight = FOptions.PageNumbers ? footMetrics.height() * 1.6 : 0;
    frame.Body = QRectF(0, frame.TitleHeight, frame.Paper.width(),
                        frame.Paper.height() - frame.TitleHeight - frame.FootHeight);
    // Checked before the printer starts, so a page that cannot hold anything prints nothing.
    if (frame.Body.height() < footMetrics.height() || frame.Body.width() < footMetrics.height())
        throw Exception(QStringLiteral("The margins leave no room to print on the page."));
    return frame;
}

void TReportLink::BeginPainting(QPainter& painter, QPrinter& printer) {
    if (!painter.begin(&printer)) {
        const QString target = printer.outputFileName().isEmpty()
                                   ? printer.printerName()
                                   : QDir::toNativeSeparators(printer.outputFileName());
        throw Exception(QStringLiteral("Cannot print to %1.").arg(target));
    }
}

void TReportLink::DrawFrame(QPainter& painter, const TPageFrame& frame, int page, int pages) const {
    const qreal width = frame.Paper.width();
    if (!FOptions.Title.isEmpty()) {
        const QFontMetricsF titleMetrics(frame.TitleFont, painter.device());
        painter.setFont(frame.TitleFont);
        painter.drawText(
            QRectF(0, 0, width, frame.TitleHeight), Qt::AlignHCenter | Qt::AlignTop,
            titleMetrics.elidedText(FOptions.Title.simplified(), Qt::ElideRight, width));
    }
    if (FOptions.PageNumbers) {
        painter.setFont(frame.FootFont);
        painter.drawText(
            QRectF(0, frame.Paper.height() - frame.FootHeight, width, frame.FootHeight),
            Qt::AlignHCenter | Qt::AlignBottom,
            QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
    }
}

bool TReportLink::Render(QPrinter& printer, const TPrintProgress& progress) {
    FPageCount = 0;
    const TPageFrame frame = PageFrame(printer);
    QPainter painter;
    BeginPainting(painter, printer);

    const int pages = std::max(1, Paginate(printer, frame.Body.size()));
    for (int page = 0; page < pages; ++page) {
        if (progress &&
            !progress(QStringLiteral("Printing page %1 of %2...").arg(page + 1).arg(pages))) {
            printer.abort();
            painter.end();
            return false;
        }
        if (page > 0 && !printer.newPage()) {
            painter.end();
            throw Exception(QStringLiteral("The printer could not start a new page."));
        }
        painter.save();
        painter.setClipRect(frame.Body);
        DrawPage(TPageBody{&painter, frame.Body}, page);
        painter.restore();
        DrawFrame(painter, frame, page, pages);
        FPageCount = page + 1;
    }
    painter.end();
    if (printer.printerState() == QPrinter::Error)
        throw Exception(QStringLiteral("The printer reported an error; the pages may be missing."));
    return true;
}

// --- grid ---

TGridReportLink::TGridReportLink() : TReportLink(rlGrid) {}
TGridReportLink::~TGridReportLink() = default;

TKestraneDBGrid* TGridReportLink::Grid() const {
    return FGrid;
}

void TGridReportLink::SetGrid(TKestraneDBGrid* grid) {
    FGrid = grid;
}

bool TGridReportLink::HasComponent() const {
    return FGrid != nullptr;
}

bool TGridReportLink::Prepare(const TPrintProgress& progress) {
    FCaptions.clear();
    FRightAligned.clear();
    FRows.clear();
    if (!FGrid)
        return true;
    FFont = FGrid->View()->font();
    TDataSet* dataSet = FGrid->DataSet();
    if (!dataSet || !dataSet->Active())
        return true;
    // The columns as the user sees them: in the header's order, hidden ones left out.
    const QHeaderView* header = FGrid->View()->horizontalHeader();
    std::vector<TField*> fields;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        TField* field = FGrid->Model()->ColumnField(logical);
        if (!field || !field->Visible())
            continue;
        fields.push_back(field);
        FCaptions << field->DisplayName();
        FRightAligned.push_back(GetAlignment(field->DataType()) == taRightJustify);
    }
    if (fields.empty() || dataSet->IsEmpty())
        return true;

    // The grid holds only the rows it shows: the dataset itself is walked, and put back on
    // the record the user stood on however the walk ends.
    const TBookmark current = dataSet->GetBookmark();
    const TDisabledControls disabled(dataSet);
    bool completed = true;
    try {
        dataSet->First();
        int count = 0;
        while (!dataSet->Eof()) {
            QStringList cells;
            cells.reserve(qsizetype(fields.size()));
            for (TField* field : fields)
                cells << GetFieldAsString(field);
            FRows.push_back(std::move(cells));
            dataSet->Next();
            if (++count % ProgressRows == 0 && progress &&
                !progress(QStringLiteral("Reading %1 records...").arg(count))) {
                completed = false;
                break;
            }
        }
    } catch (...) {
        try {
            dataSet->GotoBookmark(current);
        } catch (...) {
            // the first error is the one reported
        }
        throw;
    }
    dataSet->GotoBookmark(current);
    return completed;
}

int TGridReportLink::Paginate(QPrinter& printer, const QSizeF& body) {
    const QFontMetricsF metrics(FFont, &printer);
    QFont bold = FFont;
    bold.setBold(true);
    const QFontMetricsF boldMetrics(bold, &printer);
    FPadding = metrics.height() * 0.25;
    const qreal maxWidth = metrics.averageCharWidth() * MaxColumnChars;
    FColumnWidths.assign(std::size_t(FCaptions.size()), 0);
    for (qsizetype column = 0; column < FCaptions.size(); ++column) {
        qreal width =
            Options().ColumnHeaders ? boldMetrics.horizontalAdvance(FCaptions[column]) : 0;
        for (const QStringList& row : FRows)
            width = std::max(width, metrics.horizontalAdvance(row[column]));
        FColumnWidths[std::size_t(column)] = std::min(width, maxWidth) + 2 * FPadding;
    }
    qreal total = 0;
    for (const qreal width : FColumnWidths)
        total += width;
    // Columns wider than the page are drawn smaller rather than cut off.
    FScale = total > body.width() ? body.width() / total : 1;
    FRowHeight = metrics.height() + 2 * FPadding;
    const qreal height = body.height() / FScale - (Options().ColumnHeaders ? FRowHeight : 0);
    FRowsPerPage = std::max(1, int(std::floor(height / FRowHeight)));
    return std::max(
        1, int((FRows.size() + std::size_t(FRowsPerPage) - 1) / std::size_t(FRowsPerPage)));
}

void TGridReportLink::DrawRow(QPainter& painter, const QStringList& cells, qreal top,
                              bool header) const {
    const QFontMetricsF metrics(painter.font(), painter.device());
    qreal left = 0;
    for (qsizetype column = 0; column < cells.size(); ++column) {
        const qreal width = FColumnWidths[std::size_t(column)];
        const QRectF cell(left, top, width, FRowHeight);
        if (header)
            painter.fillRect(cell, QColor(0xE8, 0xE8, 0xE8));
        if (Options().GridLines)
            painter.drawRect(cell);
        const QRectF text = cell.adjusted(FPadding, 0, -FPadding, 0);
        const Qt::Alignment align =
            !header && FRightAligned[std::size_t(column)] ? Qt::AlignRight : Qt::AlignLeft;
        painter.drawText(text, align | Qt::AlignVCenter,
                         metrics.elidedText(cells[column], Qt::ElideRight, text.width()));
        left += width;
    }
}

void TGridReportLink::DrawPage(const TPageBody& body, int page) {
    QPainter& painter = *body.Painter;
    painter.translate(body.Rect.topLeft());
    painter.scale(FScale, FScale);
    painter.setPen(QPen(Qt::black, 0));
    qreal top = 0;
    if (Options().ColumnHeaders && !FCaptions.isEmpty()) {
        QFont bold = FFont;
        bold.setBold(true);
        painter.setFont(bold);
        DrawRow(painter, FCaptions, top, true);
        top += FRowHeight;
    }
    painter.setFont(FFont);
    const std::size_t first = std::size_t(page) * std::size_t(FRowsPerPage);
    const std::size_t last = std::min(FRows.size(), first + std::size_t(FRowsPerPage));
    for (std::size_t row = first; row < last; ++row, top += FRowHeight)
        DrawRow(painter, FRows[row], top, false);
}

// --- text ---

TTextReportLink::TTextReportLink(TReportLinkKind kind) : TReportLink(kind) {}
TTextReportLink::~TTextReportLink() = default;

bool TTextReportLink::Prepare(const TPrintProgress& progress) {
    (void)progress;
    FDocument = FComponent ? BuildDocument() : std::make_unique<QTextDocument>();
    return true;
}

int TTextReportLink::Paginate(QPrinter& printer, const QSizeF& body) {
    if (!FDocument)
        FDocument = std::make_unique<QTextDocument>();
    // Laid out in the printer's resolution, so point sizes come out as on screen.
    FDocument->documentLayout()->setPaintDevice(&printer);
    FDocument->setPageSize(body);
    FPageHeight = body.height();
    return FDocument->pageCount();
}

void TTextReportLink::DrawPage(const TPageBody& body, int page) {
    QPainter& painter = *body.Painter;
    const QRectF clip(0, page * FPageHeight, body.Rect.width(), FPageHeight);
    painter.translate(body.Rect.topLeft() - clip.topLeft());
    painter.setClipRect(clip, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    context.palette.setColor(QPalette::Text, Qt::black);
    FDocument->documentLayout()->draw(&painter, context);
}

namespace {
std::unique_ptr<QTextDocument> PlainDocument(const QString& text, const QFont& font) {
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(font);
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    document->setPlainText(text);
    return document;
}
} // namespace

std::unique_ptr<QTextDocument> TMemoReportLink::BuildDocument() const {
    QWidget* component = Component();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(component))
        return PlainDocument(memo->toPlainText(), memo->font());
    if (auto* edit = qobject_cast<QTextEdit*>(component))
        return PlainDocument(edit->toPlainText(), edit->font());
    return std::make_unique<QTextDocument>();
}

std::unique_ptr<QTextDocument> TRichEditReportLink::BuildDocument() const {
    if (auto* edit = qobject_cast<QTextEdit*>(Component()))
        return std::unique_ptr<QTextDocument>(edit->document()->clone());
    return std::make_unique<QTextDocument>();
}

// --- SQL editors ---

namespace {

// Stops QsciPrinter's page loop from its page hook when the user stops the print.
struct EPrintStopped {};

// QScintilla's printer drawing on another printer: each page's text goes into the link's page
// body, the link draws the title and the page number around it, and new pages are the target
// printer's.
class TSynEditPagePrinter : public QsciPrinter {
public:
    using TFormatPage = std::function<void(QPainter& painter, bool drawing, QRect& area, int page)>;
    TSynEditPagePrinter(QPrinter& target, TFormatPage formatPage)
        : FTarget(target), FFormatPage(std::move(formatPage)) {
        setWrapMode(QsciScintilla::WrapWord);
    }
    void formatPage(QPainter& painter, bool drawing, QRect& area, int pagenr) override {
        FFormatPage(painter, drawing, area, pagenr);
    }
    bool newPage() override { return FTarget.newPage(); }

private:
    QPrinter& FTarget;
    TFormatPage FFormatPage;
};

} // namespace

QsciScintillaBase* TdxCustomSynEditReportLink::Editor() const {
    return qobject_cast<QsciScintillaBase*>(Component());
}

QsciScintillaBase* TdxSynEditReportLink::Editor() const {
    return qobject_cast<QsciScintilla*>(Component());
}

QStringList TdxCustomSynEditReportLink::Lines() const {
    QsciScintillaBase* editor = Editor();
    if (!editor)
        return {};
    const long length = editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    QByteArray text(length + 1, '\0');
    editor->SendScintilla(QsciScintillaBase::SCI_GETTEXT, text.size(), text.data());
    text.chop(1);
    // Scintilla keeps UTF-8 in the program's editors; any line end separates lines.
    QString all = QString::fromUtf8(text);
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    all.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return all.split(QLatin1Char('\n'));
}

int TdxCustomSynEditReportLink::RowWidth(QPrinter& printer) const {
    return int(PageFrame(printer).Body.width());
}

std::unique_ptr<QTextDocument> TdxCustomSynEditReportLink::BuildDocument() const {
    auto* editor = qobject_cast<QsciScintilla*>(Editor());
    if (!editor)
        return std::make_unique<QTextDocument>();
    // A highlighted editor draws in its lexer's font.
    const QFont font = editor->lexer() ? editor->lexer()->defaultFont() : editor->font();
    return PlainDocument(editor->text(), font);
}

bool TdxCustomSynEditReportLink::Render(QPrinter& printer, const TPrintProgress& progress) {
    QsciScintillaBase* editor = Editor();
    if (!editor || editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) == 0)
        return TTextReportLink::Render(printer, progress); // one empty page
    SetPageCount(0);
    const TPageFrame frame = PageFrame(printer);
    const QRect body = frame.Body.toRect();
    QPainter painter;
    BeginPainting(painter, printer);

    // Counted first, as QsciPrinter lays the pages out, for "Page n of m": the same wrapping,
    // the same body. A body too small for one line would never move on.
    TSynEditPagePrinter counter(printer, {});
    editor->SendScintilla(QsciScintillaBase::SCI_SETPRINTMAGNIFICATION, counter.magnification());
    editor->SendScintilla(QsciScintillaBase::SCI_SETPRINTWRAPMODE, long(counter.wrapMode()));
    const long end = editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    int pages = 0;
    for (long position = 0; position < end; ++pages) {
        const long next = editor->SendScintilla(QsciScintillaBase::SCI_FORMATRANGE, 0UL, &painter,
                                                body, position, end);
        if (next <= position) {
            painter.end();
            throw Exception(QStringLiteral("The page is too small for a line of the text."));
        }
        position = next;
    }

    TSynEditPagePrinter pagePrinter(printer, [&](QPainter& p, bool drawing, QRect& area, int page) {
        area = body;
        if (!drawing)
            return;
        if (progress && !progress(QStringLiteral("Printing page %1 of %2...").arg(page).arg(pages)))
            throw EPrintStopped();
        p.save();
        DrawFrame(p, frame, page - 1, pages);
        p.restore();
        SetPageCount(page);
    });
    try {
        pagePrinter.printRange(editor, painter);
    } catch (const EPrintStopped&) {
        printer.abort();
        painter.end();
        return false;
    }
    painter.end();
    if (printer.printerState() == QPrinter::Error)
        throw Exception(QStringLiteral("The printer reported an error; the pages may be missing."));
    return true;
}
