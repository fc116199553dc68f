#pragma once

// The text export dialog: writes the rows of a dataset to a CSV or TSV file with the chosen
// delimiter and encoding. The export runs on the user-interface thread; between rows a
// guarded pump keeps the window painted and lets Close or Esc stop it.

#include "exchange/widgets/TextFormatGroups.h"

#include <QChar>
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class IPrompter;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class TDataSet;

class TfrmTextExport : public QDialog {
public:
    explicit TfrmTextExport(IPrompter& prompter, QWidget* parent = nullptr);
    ~TfrmTextExport() override;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* value);
    const QString& DataSetName() const { return FDataSetName; }
    void SetDataSetName(const QString& value) { FDataSetName = value; }
    const QString& TextDataPath() const { return FTextDataPath; }
    void SetTextDataPath(const QString& value) { FTextDataPath = value; }
    QString TextFileName() const;
    void SetTextFileName(const QString& value);
    // ',' ';' tab, or the first character of "Other:" (the character 0 when it is empty).
    QChar Delimiter() const;
    // Checks the matching choice, or "Other:" with the character.
    void SetDelimiter(QChar value);
    // The chosen encoding; none while no choice is checked (Start stays disabled then).
    std::optional<TTextEncoding> Encoding() const;

    // One turn of the pump run between rows of an export; the guarded pump by default.
    std::function<void(QWidget* allowed)> ProcessMessages;

    // Whether an export is running.
    bool Exporting() const { return FExporting; }
    // Start is enabled only with a file name, an open dataset and a delimiter.
    void UpdateActions();
    // The Start button's work: asks before replacing a file, exports, reports in the log.
    void btnStartClick();

    // --- controls ---
    QGroupBox* grpDestination;
    QLabel* lblFileName;
    QLineEdit* edFileName;
    QPushButton* btnBrowse;
    QWidget* pnlMiddle;
    TDelimiterGroup* grpDelimiter;
    QRadioButton* rbTab;
    QRadioButton* rbSemicolon;
    QRadioButton* rbComma;
    QRadioButton* rbOther;
    QLineEdit* edOther;
    TEncodingGroup* grpEncoding;
    QRadioButton* rbUTF16BE;
    QRadioButton* rbUTF8;
    QRadioButton* rbASCII;
    QRadioButton* rbUTF16LE;
    QRadioButton* rbANSI;
    QCheckBox* cbWritePreamble;
    QGroupBox* grpLog;
    QPlainTextEdit* mmoLog;
    QPushButton* btnStart;
    QPushButton* btnClose;

    // The message of an export that Close or Esc stopped.
    static QString StoppedMessage();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Close and Esc: stop a running export, else close.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildLayout();
    void btnBrowseClick();
    // The extension of the chosen delimiter replaces the file name's.
    void ChangeExtension();
    QString DelimiterExtension() const;
    void ExportProgress(int count);
    void SetControlsForExport(bool exporting);

    IPrompter& FPrompter;
    TDataSet* FDataSet = nullptr;
    QString FDataSetName;
    QString FTextDataPath;
    bool FExporting = false;
    bool FStopRequested = false;
};
