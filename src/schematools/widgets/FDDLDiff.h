#pragma once

// The schema compare window "Database DDL Compare": the DDL text of two open databases side by
// side, line-numbered, with added, deleted and modified lines coloured. Four grids (left
// numbers, left text, right numbers, right text) are views of one model and move together.

#include "schematools/UDDLDiff.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDialog>
#include <QStringList>

#include <vector>

class QAction;
class QLabel;
class QScrollBar;
class QTableView;
class QToolBar;
class TMetaList;

// The rows the four grids show: the lines of each side as loaded, or the difference records.
class TDDLDiffModel : public QAbstractTableModel {
public:
    enum { colLeftNumber, colLeftText, colRightNumber, colRightText, colCount };
    using QAbstractTableModel::QAbstractTableModel;

    void SetSides(const QStringList* left, const QStringList* right);
    // The difference records (empty: the loaded lines side by side).
    void SetRecords(std::vector<TDiffRecord> records);
    const std::vector<TDiffRecord>& Records() const { return FRecords; }
    std::vector<TDiffKind> Kinds() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const QStringList* FLeft = nullptr;
    const QStringList* FRight = nullptr;
    std::vector<TDiffRecord> FRecords;
    bool FCompared = false;
};

// A combo that tells the window while its list is open (Esc then closes the list).
class TDiffCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void(bool open)> OnPopup;
    void showPopup() override;
    void hidePopup() override;
};

class TfrmDDLDiff : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDDLDiff(QWidget* parent = nullptr);
    ~TfrmDDLDiff() override;
    void FormCreate() {}
    void FormDestroy() {}

    // Set before showing: the open databases and the aliases chosen last time. After
    // closing, FLeftDB and FRightDB hold the aliases chosen.
    TMetaList* FMetaList = nullptr;
    QString FLeftDB;
    QString FRightDB;

    // The DDL text of the database with that alias (empty for an empty or unknown alias).
    QString GetDDL(const QString& aliasName) const;

    TDiffCombo* cbLeft;
    TDiffCombo* cbRight;
    QToolBar* tbCompare;
    QAction* acPreviousChanges;
    QAction* acNextChanges;
    QAction* acIgnoreCase;
    QAction* acIgnoreWhiteSpace;
    QAction* acClose;
    QTableView* grdLeftGutter;
    QTableView* grdLeft;
    QTableView* grdRightGutter;
    QTableView* grdRight;
    QScrollBar* sbCompare;
    QLabel* stMatches;
    QLabel* stModified;
    QLabel* stAdded;
    QLabel* stDeleted;

    QStringList source1;
    QStringList source2;
    QStringList hashlist1;
    QStringList hashlist2;
    int FLeftColumnWidth = 0;
    int FRightColumnWidth = 0;

    TDDLDiffModel& Model() { return *FModel; }
    int FocusedRow() const;
    void SetFocusedRow(int row);
    void LoadLeft(const QString& alias);
    void LoadRight(const QString& alias);
    void Compare();
    void NextChanges();
    void PreviousChanges();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    void LoadSide(const QString& alias, QStringList& source, QStringList& hashes, int& width);
    void ClearResult();
    void Rehash();
    void LayoutGrids();
    void UpdateScrollBar();

    TDDLDiffModel* FModel;
    bool FShown = false;
};
