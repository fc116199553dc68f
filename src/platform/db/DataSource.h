#pragma once

// Data sources and data links: how controls and detail datasets follow a dataset. A data
// source connects one dataset to any number of links; each link hears the dataset's events
// (state changes, scrolls, record and field changes) through its virtual handlers.
// Single-threaded, like the datasets.

#include "platform/db/DataSet.h"

#include <QObject>

#include <functional>
#include <vector>

class TDataLink;

class TDataSource : public QObject {
public:
    explicit TDataSource(QObject* owner = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return FDataSet; }
    // Raises "Circular datalinks are not allowed" when the dataset is linked back to a
    // dataset that this source feeds.
    void SetDataSet(TDataSet* value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    bool AutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(bool value) { FAutoEdit = value; }
    // The dataset's state, or inactive when disabled or without a dataset.
    TDataSetState State() const;
    // Puts the dataset in edit state when AutoEdit allows it.
    void Edit();
    // Whether a link of this source belongs to the dataset (a detail fed by its own master).
    bool IsLinkedTo(TDataSet* dataSet) const;

    std::function<void(TDataSource*)> OnStateChange;
    std::function<void(TDataSource*, TField*)> OnDataChange;
    std::function<void(TDataSource*)> OnUpdateData;

    const std::vector<TDataLink*>& DataLinks() const { return FDataLinks; }

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent event, qintptr info);
    void AddDataLink(TDataLink* link);
    void RemoveDataLink(TDataLink* link);
    void NotifyLinks(TDataEvent event, qintptr info);

    TDataSet* FDataSet = nullptr;
    bool FEnabled = true;
    bool FAutoEdit = true;
    TDataSetState FState = dsInactive;
    std::vector<TDataLink*> FDataLinks;
};

class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* value);
    TDataSet* DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }
    // The dataset is open and the source enabled.
    bool Active() const { return FActive; }
    bool Editing() const { return FEditing; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    // How many record buffers the link shows at once (a grid's visible rows).
    int BufferCount() const { return FBufferCount; }
    void SetBufferCount(int value);
    // The active row's position among the link's rows, and how many rows the link sees.
    int ActiveRecord() const;
    void SetActiveRecord(int value);
    int RecordCount() const;
    // Puts the dataset in edit state (through the source's AutoEdit rule); true when editing.
    bool Edit();
    // Writes pending values into the fields (UpdateData).
    void UpdateRecord();
    // Points the dataset's active buffer at the link's row without moving the cursor or
    // raising events, so a grid can read each row it shows; returns the value to hand back
    // to RestoreActiveBuffer once the row has been read.
    int SwitchActiveBuffer(int row);
    void RestoreActiveBuffer(int saved);

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance) {
        (void)distance;
        DataSetChanged();
    }
    virtual void EditingChanged() {}
    virtual void FocusControl(TField* field) { (void)field; }
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* field) { (void)field; }
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    void DataEvent(TDataEvent event, qintptr info);
    void UpdateState();
    void SetActive(bool value);
    void SetEditing(bool value);
    void UpdateRange();

    TDataSource* FDataSource = nullptr;
    int FFirstRecord = 0;
    int FBufferCount = 1;
    bool FActive = false;
    bool FEditing = false;
    bool FReadOnly = false;
    bool FUpdating = false;
};

// A link whose owner is a detail dataset (it reports that dataset for circularity checks).
class TDetailDataLink : public TDataLink {
public:
    virtual TDataSet* DetailDataSet() const { return nullptr; }
};

// The link of a detail dataset to its master: it tracks the master fields and reports when
// their values change (OnMasterChange) or the master closes (OnMasterDisable).
class TMasterDataLink : public TDetailDataLink {
public:
    explicit TMasterDataLink(TDataSet* detail = nullptr) : FDetail(detail) {}
    TDataSet* DetailDataSet() const override { return FDetail; }
    const QString& FieldNames() const { return FFieldNames; }
    void SetFieldNames(const QString& value);
    const std::vector<TField*>& Fields() const { return FFields; }

    std::function<void()> OnMasterChange;
    std::function<void()> OnMasterDisable;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;

private:
    void RebuildFields();

    TDataSet* FDetail;
    QString FFieldNames;
    std::vector<TField*> FFields;
};
