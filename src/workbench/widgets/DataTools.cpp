#include "workbench/widgets/DataTools.h"

#include "platform/db/DataSet.h"
#include "platform/db/DisabledControls.h"
#include "platform/db/Exceptions.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

// --- TDataSetData ---

void TDataSetData::Check(int field, int row) const {
    QN_ASSERT(field >= 0 && field < FFieldCount && row >= 0);
}

void TDataSetData::SetValues(int field, int row, const QString& text) {
    Check(field, row);
    while (int(FRows.size()) <= row) {
        QStringList empty;
        empty.reserve(FFieldCount);
        for (int i = 0; i < FFieldCount; ++i)
            empty.append(QString());
        FRows.push_back(std::move(empty));
    }
    FRows[size_t(row)][field] = text;
}

const QString& TDataSetData::GetValues(int field, int row) const {
    Check(field, row);
    QN_ASSERT(row < RowCount());
    return FRows[size_t(row)].at(field);
}

void TDataSetData::Truncate(int count) {
    if (count < RowCount())
        FRows.resize(size_t(std::max(count, 0)));
}

// --- cells ---

TAlignment GetAlignment(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
        return taRightJustify;
    default:
        return taLeftJustify;
    }
}

QString GetUnderscore(int width) {
    return QString(std::max(width, 0), QLatin1Char('-'));
}

QString GetFieldAsString(TField* field) {
    if (field->IsNull())
        return QStringLiteral("(null)");
    switch (field->DataType()) {
    case ftString:
    case ftMemo:
    case ftWideString:
    case ftWideMemo: {
        QString text = field->DisplayText();
        bool cut = false;
        for (const QChar end : {QLatin1Char('\r'), QLatin1Char('\n')}) {
            const qsizetype at = text.indexOf(end);
            if (at >= 0) {
                text.truncate(at);
                cut = true;
            }
        }
        return cut ? text + QStringLiteral(" (more...)") : text;
    }
    default:
        return field->IsBlob() ? QStringLiteral("(blob)") : field->DisplayText();
    }
}

void AddString(QStringList& list, const QString& line) {
    list.append(line);
}

// --- the text table ---

namespace {

constexpr int ProgressStep = 314;

struct TColumn {
    TField* Field;
    int Width;
    bool Right;
};

QString Pad(const QString& text, const TColumn& column) {
    const QString padded =
        column.Right ? text.rightJustified(column.Width) : text.leftJustified(column.Width);
    return padded + QLatin1Char(' ');
}

// The characters of one line: every column padded to its width and followed by a space.
qint64 LineWidth(const std::vector<TColumn>& columns) {
    qint64 width = 0;
    for (const TColumn& column : columns)
        width += column.Width + 1;
    return width;
}

} // namespace

void DataSetToStrings(TDataSet* dataSet, QStringList& list, const TTextProgressEvent& progress,
                      qint64 sizeLimit) {
    list.clear();
    if (dataSet == nullptr || !dataSet->Active())
        return;
    std::vector<TColumn> columns;
    for (const auto& field : dataSet->Fields())
        if (field->Visible())
            columns.push_back({field.get(), int(field->DisplayName().size()),
                               GetAlignment(field->DataType()) == taRightJustify});

    TDataSetData data(int(columns.size()));
    bool limitReached = false;
    {
        const TDisabledControls disabled(dataSet);
        dataSet->First();
        int row = 0;
        while (!dataSet->Eof()) {
            for (int i = 0; i < int(columns.size()); ++i) {
                const QString text = GetFieldAsString(columns[size_t(i)].Field);
                columns[size_t(i)].Width = std::max(columns[size_t(i)].Width, int(text.size()));
                data.SetValues(i, row, text);
            }
            ++row;
            // What the lines will hold once padded to the widest cells so far (with the
            // header and the underline).
            const qint64 lineWidth = std::max<qint64>(LineWidth(columns), 1);
            if ((row + 2) * lineWidth > sizeLimit) {
                data.Truncate(int(std::max<qint64>(sizeLimit / lineWidth - 2, 0)));
                limitReached = true;
                break;
            }
            if (progress && row % ProgressStep == 0)
                progress(QStringLiteral("Scanning %1 records...").arg(row));
            dataSet->Next();
        }
    }

    QString line;
    for (const TColumn& column : columns)
        line += Pad(column.Field->DisplayName(), column);
    AddString(list, line);
    line.clear();
    for (const TColumn& column : columns)
        line += GetUnderscore(column.Width) + QLatin1Char(' ');
    AddString(list, line);
    for (int row = 0; row < data.RowCount(); ++row) {
        if (progress && row % ProgressStep == 0)
            progress(QStringLiteral("Generating %1 records...").arg(row));
        line.clear();
        for (int i = 0; i < int(columns.size()); ++i)
            line += Pad(data.GetValues(i, row), columns[size_t(i)]);
        AddString(list, line);
    }
    if (limitReached) {
        AddString(list, QString());
        AddString(list, QString());
        AddString(list, QStringLiteral("Could not load all records: memory limit of %1 bytes "
                                       "reached.")
                            .arg(sizeLimit));
    }
    if (progress)
        progress(QStringLiteral("Generated %1 records...").arg(data.RowCount()));
}

namespace {

template <class TMemo>
void FillMemo(TDataSet* dataSet, TMemo* memo, qint64 sizeLimit,
              const TTextProgressEvent& progress) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct TRestoreCursor {
        ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    QStringList lines;
    DataSetToStrings(dataSet, lines, progress, sizeLimit);
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    memo->moveCursor(QTextCursor::Start);
}

} // namespace

void DataSetToMemo(TDataSet* dataSet, QPlainTextEdit* memo, qint64 sizeLimit,
                   const TTextProgressEvent& progress) {
    FillMemo(dataSet, memo, sizeLimit, progress);
}

void DataSetToMemo(TDataSet* dataSet, QTextEdit* memo, qint64 sizeLimit,
                   const TTextProgressEvent& progress) {
    FillMemo(dataSet, memo, sizeLimit, progress);
}
