#pragma once

// The XML and Excel exports as the user runs them: a save dialog through the prompter, then
// the file; a workbook is then opened with the desktop's application for .xlsx files.

#include <QString>

#include <functional>

class IPrompter;
class TDataSet;

// Opens a file with the desktop's application for its type; false when none could be started.
// QDesktopServices by default; tests put their own in its place.
using TOpenFileHost = std::function<bool(const QString& fileName)>;
TOpenFileHost& DesktopOpener();

// Asks where to save (starting in folder, named after the worksheet), writes the workbook and
// opens it. Without an application for it the user is told where the file is. False when the
// save dialog was cancelled; folder becomes the chosen file's folder. Errors propagate.
bool ExportDataSetToExcel(TDataSet* dataSet, const QString& worksheetName, IPrompter& prompter,
                          QString& folder);

// The message shown when no application opens the workbook.
QString NoExcelApplicationMessage(const QString& fileName);

// Asks where to save (starting at folder and fileName), then writes every row of the dataset
// as XML. False when cancelled; folder and fileName become the chosen file's. Errors
// propagate.
bool ExportDataSetToXML(TDataSet* dataSet, IPrompter& prompter, QString& folder, QString& fileName);
