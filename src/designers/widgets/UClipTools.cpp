/*
 * Holds two groups of helpers. Every clipboard setter goes through ChangeClipboard, which writes
 * into the open batch's QMimeData (held in a function-local static) or into fresh data handed to
 * the clipboard at once; getters read the clipboard's current data, and components go through
 * ComponentToBytes and BytesToComponent. For printing, two TClipComponent classes write
 * report-link options and the printer's choice as named properties and read them back strictly,
 * throwing on an unknown name or a bad value; ToSettings and FromSettings turn them into one
 * encoded line and back, turning a read failure into false.
 */
#include "designers/widgets/UClipTools.h"

#include "designers/UObjectPersist.h"
#include "platform/db/Exceptions.h"
#include "workbench/USettings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// Returned by reference so the batch constructor and destructor can set and clear the one open
// batch.
QMimeData*& BatchData() {
    static QMimeData* data = nullptr;
    return data;
}

// Runs the change on the open batch's data, or on fresh data handed to the clipboard at once.
template <class TChange>
void ChangeClipboard(TChange change) {
    if (QMimeData* data = BatchData()) {
        change(*data);
        return;
    }
    // QClipboard::setMimeData takes ownership and replaces the whole clipboard, so outside a batch
    // each call drops the formats set before it.
    auto* data = new QMimeData;
    change(*data);
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace

// FOuter is true only for the batch that found none open; nested batches write into the outer
// batch's data and do nothing when they end.
TClipboardBatch::TClipboardBatch() : FOuter(BatchData() == nullptr) {
    if (FOuter)
        BatchData() = new QMimeData;
}

TClipboardBatch::~TClipboardBatch() {
    if (!FOuter)
        return;
    // The static is cleared before the hand-off, so setters called afterwards go straight to the
    // clipboard.
    QMimeData* data = std::exchange(BatchData(), nullptr);
    // A copy that failed before it put anything leaves the clipboard as it was.
    if (data->formats().isEmpty())
        delete data;
    else
        QGuiApplication::clipboard()->setMimeData(data);
}

QMimeData* TClipboardBatch::Current() {
    return BatchData();
}

// Setting a format twice keeps the last bytes.
void ClipboardSetBytes(const QString& format, const QByteArray& bytes) {
    ChangeClipboard([&](QMimeData& data) { data.setData(format, bytes); });
}

void ClipboardSetText(const QString& text) {
    ChangeClipboard([&](QMimeData& data) { data.setText(text); });
}

bool ClipboardGetBytes(const QString& format, QByteArray& bytes) {
    // Cleared first, so a false result always leaves the bytes empty.
    bytes.clear();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasFormat(format))
        return false;
    bytes = data->data(format);
    return true;
}

bool ClipboardHasFormat(const QString& format) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr && data->hasFormat(format);
}

void ClipboardSetComponent(const QString& format, const TClipComponent& component) {
    QByteArray bytes;
    ComponentToBytes(component, bytes);
    ClipboardSetBytes(format, bytes);
}

bool ClipboardGetComponent(const QString& format, std::unique_ptr<TClipComponent>& component) {
    // Reset first, so every failing path returns with the component null.
    component.reset();
    QByteArray bytes;
    if (!ClipboardGetBytes(format, bytes))
        return false;
    // Any exception from reading is swallowed; the component stays null and the call returns
    // false.
    try {
        component = BytesToComponent(bytes);
    } catch (...) {
        component.reset();
    }
    return component != nullptr;
}

// --- printing settings ---

namespace {

// Margins are kept in thousandths of a millimetre; a margin beyond 100 mm is not a margin.
constexpr int MarginUnits = 1000;
// 100 mm is 100000 units, the largest margin that reads.
constexpr int MaxMargin = 100 * MarginUnits;

// An identifier value, written bare rather than quoted.
TTextProperty Ident(const char* name, const QString& text) {
    TTextProperty property;
    property.Name = QLatin1String(name);
    property.Value.Kind = TTextValue::vkIdent;
    property.Value.Text = text;
    return property;
}

// Written as the identifiers True and False, which ReadBoolean accepts in any case.
TTextProperty Boolean(const char* name, bool value) {
    return Ident(name, value ? QStringLiteral("True") : QStringLiteral("False"));
}

TTextProperty Integer(const char* name, qint64 value) {
    TTextProperty property;
    property.Name = QLatin1String(name);
    property.Value.Kind = TTextValue::vkInteger;
    property.Value.Text = QString::number(value);
    return property;
}

TTextProperty Text(const char* name, const QString& text) {
    TTextProperty property;
    property.Name = QLatin1String(name);
    property.Value.Text = text;
    return property;
}

[[noreturn]] void Unreadable() {
    throw Exception(QStringLiteral("The printing settings cannot be read."));
}

// Case-insensitive, so TRUE reads as true; any other text or kind throws.
bool ReadBoolean(const TTextValue& value) {
    if (value.Kind == TTextValue::vkIdent) {
        if (value.Text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (value.Text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
    }
    Unreadable();
}

// Converts back to millimetres: 12500 units read as 12.5; a negative count, one above 100000,
// non-digits or a non-integer kind throw.
double ReadMargin(const TTextValue& value) {
    bool ok = false;
    const qint64 units = value.Text.toLongLong(&ok);
    if (value.Kind != TTextValue::vkInteger || !ok || units < 0 || units > MaxMargin)
        Unreadable();
    return double(units) / MarginUnits;
}

// Returns a reference into the property itself, which the caller copies.
const QString& ReadText(const TTextValue& value) {
    if (value.Kind != TTextValue::vkString)
        Unreadable();
    return value.Text;
}

class TReportLinkSettings : public TClipComponent {
public:
    TReportLinkSettings(TReportLinkKind kind, const TReportLinkOptions& options)
        : Kind(kind), Options(options) {}
    TReportLinkKind Kind;
    TReportLinkOptions Options;

    QString ClassName() const override { return ReportLinkClassName(Kind); }
    // The title is written only when non-empty; each margin is multiplied by 1000 and rounded, so
    // 12.5 mm is written as 12500.
    std::vector<TTextProperty> WriteProperties() const override {
        std::vector<TTextProperty> properties;
        if (!Options.Title.isEmpty())
            properties.push_back(Text("ReportTitle", Options.Title));
        properties.push_back(Ident("Orientation", Options.Orientation == QPageLayout::Landscape
                                                      ? QStringLiteral("poLandscape")
                                                      : QStringLiteral("poPortrait")));
        const QMarginsF& m = Options.Margins;
        properties.push_back(Integer("LeftMargin", qRound64(m.left() * MarginUnits)));
        properties.push_back(Integer("TopMargin", qRound64(m.top() * MarginUnits)));
        properties.push_back(Integer("RightMargin", qRound64(m.right() * MarginUnits)));
        properties.push_back(Integer("BottomMargin", qRound64(m.bottom() * MarginUnits)));
        properties.push_back(Boolean("PageNumbers", Options.PageNumbers));
        properties.push_back(Boolean("ColumnHeaders", Options.ColumnHeaders));
        properties.push_back(Boolean("GridLines", Options.GridLines));
        return properties;
    }
    void ReadProperties(const std::vector<TTextProperty>& properties) override {
        // A property left out keeps its default.
        TReportLinkOptions read;
        for (const TTextProperty& property : properties) {
            const QString& name = property.Name;
            const TTextValue& value = property.Value;
            if (name == QLatin1String("ReportTitle"))
                read.Title = ReadText(value);
            else if (name == QLatin1String("Orientation") && value.Kind == TTextValue::vkIdent &&
                     value.Text == QLatin1String("poLandscape"))
                read.Orientation = QPageLayout::Landscape;
            else if (name == QLatin1String("Orientation") && value.Kind == TTextValue::vkIdent &&
                     value.Text == QLatin1String("poPortrait"))
                read.Orientation = QPageLayout::Portrait;
            else if (name == QLatin1String("LeftMargin"))
                read.Margins.setLeft(ReadMargin(value));
            else if (name == QLatin1String("TopMargin"))
                read.Margins.setTop(ReadMargin(value));
            else if (name == QLatin1String("RightMargin"))
                read.Margins.setRight(ReadMargin(value));
            else if (name == QLatin1String("BottomMargin"))
                read.Margins.setBottom(ReadMargin(value));
            else if (name == QLatin1String("PageNumbers"))
                read.PageNumbers = ReadBoolean(value);
            else if (name == QLatin1String("ColumnHeaders"))
                read.ColumnHeaders = ReadBoolean(value);
            else if (name == QLatin1String("GridLines"))
                read.GridLines = ReadBoolean(value);
            else
                Unreadable();
        }
        Options = read;
    }
};

class TPrinterSettings : public TClipComponent {
public:
    QString PrinterName;
    QString PaperSize; // the page size's key ("A4")

    QString ClassName() const override { return QStringLiteral("TReportPrinter"); }
    std::vector<TTextProperty> WriteProperties() const override {
        std::vector<TTextProperty> properties;
        if (!PrinterName.isEmpty())
            properties.push_back(Text("PrinterName", PrinterName));
        if (!PaperSize.isEmpty())
            properties.push_back(Text("PaperSize", PaperSize));
        return properties;
    }
    void ReadProperties(const std::vector<TTextProperty>& properties) override {
        // Locals again, so a throw leaves both fields unchanged.
        QString printer, paper;
        for (const TTextProperty& property : properties) {
            if (property.Name == QLatin1String("PrinterName"))
                printer = ReadText(property.Value);
            else if (property.Name == QLatin1String("PaperSize"))
                paper = ReadText(property.Value);
            else
                Unreadable();
        }
        PrinterName = printer;
        PaperSize = paper;
    }
};

// The settings keep one line: the text form's line breaks go encoded.
QString ToSettings(const TClipComponent& component) {
    return EncodeString(ComponentToString(component));
}

bool FromSettings(const QString& value, TClipComponent& component) {
    // An empty value returns false without attempting to read.
    if (value.isEmpty())
        return false;
    try {
        // Reads into the component passed in, so its ReadProperties decides what is accepted.
        StringToComponent(DecodeString(value), &component);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

QString ReportLinkClassName(TReportLinkKind kind) {
    // rlSynEdit, and any value outside the listed cases, falls to TSynEditReportLink.
    switch (kind) {
    case rlGrid:
        return QStringLiteral("TGridReportLink");
    case rlRichEdit:
        return QStringLiteral("TRichEditReportLink");
    case rlMemo:
        return QStringLiteral("TMemoReportLink");
    case rlSynEdit:
        break;
    }
    return QStringLiteral("TSynEditReportLink");
}

QString ReportLinkToSettingsText(TReportLinkKind kind, const TReportLinkOptions& options) {
    return ToSettings(TReportLinkSettings(kind, options));
}

bool ReportLinkFromSettingsText(const QString& value, TReportLinkKind kind,
                                TReportLinkOptions& options) {
    // The link starts from the caller's options, which are overwritten only when the read
    // succeeds.
    TReportLinkSettings link(kind, options);
    if (!FromSettings(value, link))
        return false;
    options = link.Options;
    return true;
}

QString PrinterToSettingsText(const QPrinter& printer) {
    TPrinterSettings settings;
    // Only native printing gets a name; output to a file is remembered by its paper alone.
    if (printer.outputFormat() == QPrinter::NativeFormat)
        settings.PrinterName = printer.printerName();
    const QPageSize size = printer.pageLayout().pageSize();
    // A custom page size has no standard key, so its paper is left empty and not written.
    if (size.id() != QPageSize::Custom)
        settings.PaperSize = QPageSize::key(size.id());
    return ToSettings(settings);
}

bool PrinterFromSettingsText(const QString& value, QPrinter& printer) {
    TPrinterSettings settings;
    if (!FromSettings(value, settings))
        return false;
    // The name is applied only to native printing and only while that printer is still installed.
    if (!settings.PrinterName.isEmpty() && printer.outputFormat() == QPrinter::NativeFormat &&
        QPrinterInfo::availablePrinterNames().contains(settings.PrinterName))
        printer.setPrinterName(settings.PrinterName);
    // Scans every standard size for one whose key matches; when none matches, the page size is
    // left as it was, and the call still returns true.
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id)
        if (id != int(QPageSize::Custom) &&
            QPageSize::key(QPageSize::PageSizeId(id)) == settings.PaperSize) {
            printer.setPageSize(QPageSize(QPageSize::PageSizeId(id)));
            break;
        }
    return true;
}
