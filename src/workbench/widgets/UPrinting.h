#pragma once

// Report links: what the print, preview and page-setup commands print for a control. A grid
// link prints every row of the grid's dataset (not only the rows the grid holds), a memo link
// the text of a plain-text editor, a rich-edit link a formatted document and the SQL-editor
// link the text of a QScintilla editor, each in its control's font. A link's options (title,
// orientation, margins, page numbers, column headers, grid lines) are kept as text in the
// settings; the printer's own choice (its name and paper) likewise.
//
// Printing runs on the user-interface thread: a link reads its source (Prepare), then draws
// its pages (Render); both call a progress handler often enough for a guarded pump, and stop
// when it answers false.

#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPlainTextEdit;
class QPrinter;
class QTextDocument;
class QTextEdit;
class QWidget;
class QsciScintilla;
class QsciScintillaBase;
class TKestraneDBGrid;

enum TReportLinkKind { rlGrid, rlRichEdit, rlMemo, rlSynEdit };

struct TReportLinkOptions {
    QString Title; // printed at the top of every page; empty: none
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    QMarginsF Margins{12.7, 12.7, 12.7, 12.7}; // millimetres: left, top, right, bottom
    bool PageNumbers = true;                   // "Page n of m" at the foot of every page
    bool ColumnHeaders = true;                 // grids: the column captions on every page
    bool GridLines = true;                     // grids: lines around the cells

    bool operator==(const TReportLinkOptions& other) const = default;
};

// Status text for the progress handler; false stops the work.
using TPrintProgress = std::function<bool(const QString& status)>;

class TReportLink {
public:
    explicit TReportLink(TReportLinkKind kind) : FKind(kind) {}
    virtual ~TReportLink() = default;
    TReportLink(const TReportLink&) = delete;
    TReportLink& operator=(const TReportLink&) = delete;

    TReportLinkKind Kind() const { return FKind; }
    TReportLinkOptions& Options() { return FOptions; }
    const TReportLinkOptions& Options() const { return FOptions; }

    // Whether the link has a control to print.
    virtual bool HasComponent() const = 0;
    // Reads what will be printed from the control; false when stopped.
    virtual bool Prepare(const TPrintProgress& progress) = 0;
    // Draws what Prepare read on the printer's pages, in the printer's page layout. Raises an
    // exception when the printer cannot be drawn on; false when stopped.
    virtual bool Render(QPrinter& printer, const TPrintProgress& progress);
    // Pages drawn by the last Render.
    int PageCount() const { return FPageCount; }

    // The printer's layout with the link's orientation and margins.
    void ApplyPageLayout(QPrinter& printer) const;
    // The printer's orientation and margins become the link's.
    void TakePageLayout(const QPrinter& printer);

protected:
    // The body of each page (the page without title and foot), in device pixels.
    struct TPageBody {
        QPainter* Painter;
        QRectF Rect;
    };
    // Lays the content out for bodies of this size; the number of pages.
    virtual int Paginate(QPrinter& printer, const QSizeF& body) = 0;
    // Draws the content of a page (0-based) into the body.
    virtual void DrawPage(const TPageBody& body, int page) = 0;

    // What every page holds around its body: the title above, "Page n of m" below.
    struct TPageFrame {
        QRectF Paper; // the printable part of the page, in device pixels
        QRectF Body;  // the part between title and foot, relative to Paper
        QFont TitleFont;
        QFont FootFont;
        qreal TitleHeight = 0;
        qreal FootHeight = 0;
    };
    // The frame for the printer's page; raises when the margins leave no room for a body.
    TPageFrame PageFrame(QPrinter& printer) const;
    // Starts drawing on the printer; raises when it cannot be drawn on.
    static void BeginPainting(QPainter& painter, QPrinter& printer);
    // Draws the title and the page number of a page (0-based) of pages.
    void DrawFrame(QPainter& painter, const TPageFrame& frame, int page, int pages) const;
    void SetPageCount(int value) { FPageCount = value; }

private:
    TReportLinkKind FKind;
    TReportLinkOptions FOptions;
    int FPageCount = 0;
};

// Every row of a grid's dataset, in the grid's visible columns and their order.
class TGridReportLink : public TReportLink {
public:
    TGridReportLink();
    ~TGridReportLink() override;
    TKestraneDBGrid* Grid() const;
    void SetGrid(TKestraneDBGrid* grid);
    bool HasComponent() const override;
    // Reads every row of the dataset and goes back to the record it stood on.
    bool Prepare(const TPrintProgress& progress) override;

    const QStringList& Captions() const { return FCaptions; }
    const std::vector<QStringList>& Rows() const { return FRows; }

protected:
    int Paginate(QPrinter& printer, const QSizeF& body) override;
    void DrawPage(const TPageBody& body, int page) override;

private:
    void DrawRow(QPainter& painter, const QStringList& cells, qreal top, bool header) const;

    QPointer<TKestraneDBGrid> FGrid;
    QStringList FCaptions;
    std::vector<bool> FRightAligned;
    std::vector<QStringList> FRows;
    QFont FFont;
    // Layout for the last Paginate, in device pixels before scaling.
    std::vector<qreal> FColumnWidths;
    qreal FPadding = 0;
    qreal FScale = 1;
    qreal FRowHeight = 0;
    int FRowsPerPage = 1;
};

// The text of a control laid out as a document.
class TTextReportLink : public TReportLink {
public:
    explicit TTextReportLink(TReportLinkKind kind);
    ~TTextReportLink() override;
    QWidget* Component() const { return FComponent; }
    void SetComponent(QWidget* component) { FComponent = component; }
    bool HasComponent() const override { return FComponent != nullptr; }
    bool Prepare(const TPrintProgress& progress) override;
    // The document Prepare made (null before).
    QTextDocument* Document() const { return FDocument.get(); }

protected:
    // A document of the control's content in the control's font.
    virtual std::unique_ptr<QTextDocument> BuildDocument() const = 0;
    int Paginate(QPrinter& printer, const QSizeF& body) override;
    void DrawPage(const TPageBody& body, int page) override;

private:
    QPointer<QWidget> FComponent;
    std::unique_ptr<QTextDocument> FDocument;
    qreal FPageHeight = 0;
};

// A plain-text editor (QPlainTextEdit, or a QTextEdit's plain text).
class TMemoReportLink : public TTextReportLink {
public:
    TMemoReportLink() : TTextReportLink(rlMemo) {}

protected:
    std::unique_ptr<QTextDocument> BuildDocument() const override;
};

// A rich-text editor's document, formatting and all.
class TRichEditReportLink : public TTextReportLink {
public:
    TRichEditReportLink() : TTextReportLink(rlRichEdit) {}

protected:
    std::unique_ptr<QTextDocument> BuildDocument() const override;
};

// An SQL editor: its lines printed by QScintilla's own printer (QsciPrinter), styled as the
// editor shows them, each text row as wide as the page's printable width.
class TdxCustomSynEditReportLink : public TTextReportLink {
public:
    TdxCustomSynEditReportLink() : TTextReportLink(rlSynEdit) {}
    // The editor linked (null when the component is none).
    virtual QsciScintillaBase* Editor() const;
    // The editor's lines, as printed.
    QStringList Lines() const;
    // The width of a text row in the printer's pixels: the page's printable width.
    int RowWidth(QPrinter& printer) const;
    bool Render(QPrinter& printer, const TPrintProgress& progress) override;

protected:
    std::unique_ptr<QTextDocument> BuildDocument() const override;
};

// The link of the program's SQL editors (QsciScintilla).
class TdxSynEditReportLink : public TdxCustomSynEditReportLink {
public:
    QsciScintillaBase* Editor() const override;
};
