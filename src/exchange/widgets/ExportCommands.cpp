#include "exchange/widgets/ExportCommands.h"

#include "exchange/UExportToExcel.h"
#include "exchange/UExportToXML.h"
#include "workbench/Prompter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

TOpenFileHost& DesktopOpener() {
    static TOpenFileHost opener = [](const QString& fileName) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
    };
    return opener;
}

QString NoExcelApplicationMessage(const QString& fileName) {
    return QStringLiteral("No application to open Excel workbooks was found. The workbook was "
                          "saved as %1.")
        .arg(QDir::toNativeSeparators(fileName));
}

bool ExportDataSetToExcel(TDataSet* dataSet, const QString& worksheetName, IPrompter& prompter,
                          QString& folder) {
    TFileDialogOptions options;
    options.Caption = QStringLiteral("Export to Excel");
    options.Directory = folder;
    const QString sheet = ValidWorksheetName(worksheetName);
    options.FileName =
        (sheet.isEmpty() ? QStringLiteral("Sheet1") : sheet) + QStringLiteral(".xlsx");
    options.Filter = QStringLiteral("Excel workbooks (*.xlsx);;All files (*)");
    options.DefaultSuffix = QStringLiteral("xlsx");
    const QString fileName = prompter.SaveFileName(options);
    if (fileName.isEmpty())
        return false;
    folder = QFileInfo(fileName).absolutePath();
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct TRestoreCursor {
            ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
        } restore;
        DataSetToExcel(dataSet, worksheetName, fileName);
    }
    if (!DesktopOpener()(fileName))
        prompter.MessageDlg(NoExcelApplicationMessage(fileName), mtInformation, mbOK);
    return true;
}

bool ExportDataSetToXML(TDataSet* dataSet, IPrompter& prompter, QString& folder,
                        QString& fileName) {
    TFileDialogOptions options;
    options.Caption = QStringLiteral("Export to XML");
    options.Directory = folder;
    options.FileName = fileName;
    options.Filter = QStringLiteral("XML files (*.xml);;All files (*)");
    options.DefaultSuffix = QStringLiteral("xml");
    options.OverwritePrompt = true;
    const QString chosen = prompter.SaveFileName(options);
    if (chosen.isEmpty())
        return false;
    const QFileInfo info(chosen);
    folder = info.absolutePath();
    fileName = info.fileName();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct TRestoreCursor {
        ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    TXMLExporter xml;
    xml.SetDataSet(dataSet);
    xml.Export(chosen);
    return true;
}
