#pragma once

// Excel workbooks (.xlsx) of a dataset's rows, written with libxlsxwriter: one worksheet, a
// header row of the column names, then one row per record. Integers that a worksheet's
// numbers hold exactly and reals are numbers; everything else is text (blobs as x'HEX').

#include <QString>

#include <functional>

class TDataSet;

struct TExcelExportOptions {
    // Rows a worksheet holds, the header row included.
    qint64 MaxRows = 1048576;
    // Raised with the number of rows written, every TDataSetExporter::ProgressInterval rows.
    std::function<void(int count)> OnProgress;
};

// A valid worksheet name made of name: the characters a sheet name cannot hold ( * / : ? [ \ ] )
// and apostrophes at either end are removed, and the rest cut to 31 characters. Empty when
// nothing is left (the workbook then uses its default name).
QString ValidWorksheetName(const QString& name);

// Writes the dataset's visible data fields, every row from the first, to a new workbook. The
// file takes the place of any file of that name only once it is complete. More rows than a
// worksheet holds, or a text longer than a cell holds, stops the export with a message that
// says so.
void DataSetToExcel(TDataSet* dataSet, const QString& worksheetName, const QString& fileName,
                    const TExcelExportOptions& options = {});

// The worksheet name of a dataset: a table's name, or the one table a query reads (without
// quotes); empty otherwise. Made a valid worksheet name.
QString ChooseDataSetName(TDataSet* dataSet);
