/*
 * Rows live in FRows, each with an id from a counter that is never reused; that id, stored as 4
 * bytes, is the bookmark. FCur is the list cursor, -1 before the first row and the row count after
 * the last, and GetRecord copies the row under it into a RowBuffer, fills calculated fields and
 * applies the filter. Field reads and writes go to the buffer picked by the dataset's state, or,
 * for old values, to the stored row itself. Posting writes the buffer back into FRows, and blob
 * streams store their content through StoreBlob when they are destroyed.
 */
#pragma once

// A small dataset over a list of rows, written against the record-buffer protocol the way
// the data-access core's datasets are: it lets the framework's sequences (scrolling through
// the buffer ring, edit, insert, post, cancel, delete, bookmarks, calculated fields, old
// values, filtering) be tested on their own.

#include "platform/db/DataSet.h"
#include "platform/db/FieldBuffers.h"

#include <QBuffer>

#include <optional>

class ListDataSet : public TDataSet {
public:
    using Value = std::optional<QByteArray>;
    // The id is set once, by AddRow or by posting an insert, and identifies the row wherever it
    // moves in the list.
    struct Row {
        int id = 0;
        std::vector<Value> values; // by field index
    };

    // A buffer's own copy of a row: values are edited here until InternalPost writes them back,
    // and id links the buffer to its stored row.
    struct RowBuffer : TRecordBuffer {
        std::vector<Value> values;
        TBookmarkFlag flag = bfCurrent;
        int id = 0;
    };

    explicit ListDataSet(QObject* owner = nullptr) : TDataSet(owner) {}
    ~ListDataSet() override { Close(); }

    // Rows are given in buffer forms, by field index.
    void AddRow(std::vector<Value> values) { FRows.push_back({++FLastId, std::move(values)}); }
    const std::vector<Row>& Rows() const { return FRows; }
    int CursorRow() const { return FCur; }

    bool IsCursorOpen() const override { return FOpen; }

    // A bookmark is valid only when it is 4 bytes long and its id still belongs to a row, so the
    // bookmark of a deleted row fails.
    bool BookmarkValid(const TBookmark& bookmark) override {
        return bookmark.size() == 4 && IndexOfId(BufferToValue<qint32>(bookmark)) >= 0;
    }
    // Orders by id, which is creation order, not position: a row inserted before others gets a
    // larger id. Ids 3 and 5 give -2.
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) override {
        return BufferToValue<qint32>(a) - BufferToValue<qint32>(b);
    }

    // Returns false, meaning null, for an unset value or for a field index past the stored values;
    // buffer may be null to ask only whether a value exists.
    bool GetFieldData(TField* field, QByteArray* buffer) override {
        const std::vector<Value>* values = StateValues();
        if (values == nullptr || field->Index() >= int(values->size()))
            return false;
        const Value& v = (*values)[size_t(field->Index())];
        if (!v)
            return false;
        if (buffer)
            *buffer = *v;
        return true;
    }

    // A null buffer stores a null value, and the field is told of the change after the store.
    void SetFieldData(TField* field, const QByteArray* buffer) override {
        RowBuffer* target = StateBuffer();
        if (target == nullptr)
            return;
        target->values[size_t(field->Index())] = buffer ? Value(*buffer) : std::nullopt;
        field->DataChanged();
    }

    std::unique_ptr<QIODevice> CreateBlobStream(TField* field, TBlobStreamMode mode) override;

    // Blob streams write back through this.
    void StoreBlob(TField* field, const QByteArray& data) {
        if (RowBuffer* target = StateBuffer()) {
            target->values[size_t(field->Index())] = data;
            field->DataChanged();
        }
    }

protected:
    // Sized to the field count at allocation, so every field index addresses a slot.
    std::unique_ptr<TRecordBuffer> AllocRecordBuffer() override {
        auto buffer = std::make_unique<RowBuffer>();
        buffer->values.resize(size_t(FieldCount()));
        return buffer;
    }

    void InternalInitFieldDefs() override {}

    // Rows added before opening are padded to the field count once the fields exist, because
    // GetFieldData indexes their values by field index.
    void InternalOpen() override {
        UpdateFieldDefs();
        if (DefaultFields())
            CreateFields();
        BindFields(true);
        for (Row& row : FRows)
            row.values.resize(size_t(FieldCount()));
        FCur = -1;
        FOpen = true;
    }

    void InternalClose() override {
        BindFields(false);
        if (DefaultFields())
            DestroyFields();
        FOpen = false;
        FCur = -1;
    }

    // Moves FCur as the mode asks and copies that row into the buffer; a row the filter rejects is
    // skipped by repeating the step. A rejected current row makes the search continue backwards:
    // with rows 0 to 2 and row 1 rejected, it tries row 0, and if that is rejected too, FCur
    // becomes -1 and grBOF is returned.
    TGetResult GetRecord(TRecordBuffer* buffer, TGetMode mode, bool doCheck) override {
        auto* b = static_cast<RowBuffer*>(buffer);
        const int n = int(FRows.size());
        for (;;) {
            switch (mode) {
            case gmCurrent:
                if (FCur < 0 || FCur >= n) {
                    if (doCheck)
                        DatabaseError(QString::fromLatin1(dbmsg::RecordNotFound));
                    return grError;
                }
                break;
            case gmNext:
                if (FCur >= n - 1) {
                    // FCur is left one past the end, so a later gmPrior lands on the last row.
                    FCur = n;
                    return grEOF;
                }
                ++FCur;
                break;
            case gmPrior:
                if (FCur <= 0) {
                    FCur = -1;
                    return grBOF;
                }
                --FCur;
                break;
            }
            b->values = FRows[size_t(FCur)].values;
            b->values.resize(size_t(FieldCount()));
            b->id = FRows[size_t(FCur)].id;
            b->flag = bfCurrent;
            // Calculated fields are filled before the filter runs, so the filter can read them.
            GetCalcFields(buffer);
            if (Accept(b))
                return grOK;
            if (mode == gmCurrent)
                mode = gmPrior;
        }
    }

    // Both leave the cursor just outside the list, so the next gmNext or gmPrior reaches the first
    // or the last row.
    void InternalFirst() override { FCur = -1; }
    void InternalLast() override { FCur = int(FRows.size()); }

    void InternalInitRecord(TRecordBuffer* buffer) override {
        auto* b = static_cast<RowBuffer*>(buffer);
        // New records start all null with id 0, which no stored row has, because ids come from a
        // pre-incremented counter that starts at 0.
        b->values.assign(size_t(FieldCount()), std::nullopt);
        b->id = 0;
    }

    TBookmarkFlag GetBookmarkFlag(TRecordBuffer* buffer) override {
        return static_cast<RowBuffer*>(buffer)->flag;
    }
    void SetBookmarkFlag(TRecordBuffer* buffer, TBookmarkFlag flag) override {
        static_cast<RowBuffer*>(buffer)->flag = flag;
    }
    TBookmark GetBookmarkData(TRecordBuffer* buffer) override {
        return ValueToBuffer<qint32>(static_cast<RowBuffer*>(buffer)->id);
    }
    void SetBookmarkData(TRecordBuffer* buffer, const TBookmark& data) override {
        static_cast<RowBuffer*>(buffer)->id = BufferToValue<qint32>(data);
    }
    // An id that no row has raises the bookmark-not-found error and leaves FCur unchanged.
    void InternalGotoBookmark(const TBookmark& bookmark) override {
        const int i = IndexOfId(BufferToValue<qint32>(bookmark));
        if (i < 0)
            DatabaseError(QString::fromLatin1(dbmsg::BookmarkNotFound));
        FCur = i;
    }
    void InternalSetToRecord(TRecordBuffer* buffer) override {
        InternalGotoBookmark(GetBookmarkData(buffer));
    }

    // The base class runs first. An edit then overwrites the row under the cursor, while an insert
    // gets a fresh id and is appended when its buffer is flagged bfEOF, or else placed before the
    // cursor row. FCur is clamped to 0 so an insert before the first row or into an empty list
    // goes to the front; either way the cursor then rests on the new row.
    void InternalPost() override {
        TDataSet::InternalPost();
        auto* b = static_cast<RowBuffer*>(ActiveBuffer());
        if (State() == dsEdit) {
            FRows[size_t(FCur)].values = b->values;
            return;
        }
        Row row{++FLastId, b->values};
        if (b->flag == bfEOF) {
            FRows.push_back(std::move(row));
            FCur = int(FRows.size()) - 1;
        } else {
            FCur = std::max(FCur, 0);
            FRows.insert(FRows.begin() + FCur, std::move(row));
        }
    }

    // After the erase, a cursor past the end moves to the new last row, or to -1 when the list is
    // empty.
    void InternalDelete() override {
        FRows.erase(FRows.begin() + FCur);
        if (FCur >= int(FRows.size()))
            FCur = int(FRows.size()) - 1;
    }

    int GetRecordCount() override { return int(FRows.size()); }
    // Numbered from 1; 0 when no buffers are in use. UpdateCursorPos first moves FCur to the
    // active record.
    int GetRecNo() override {
        if (BuffersInUse() == 0)
            return 0;
        UpdateCursorPos();
        return FCur + 1;
    }
    // Values outside 1 to the row count are ignored, with no scroll events.
    void SetRecNoValue(int value) override {
        if (value < 1 || value > int(FRows.size()))
            return;
        DoBeforeScroll();
        FCur = value - 1;
        Resync({});
        DoAfterScroll();
    }

private:
    // Linear search by id; -1 when no row has it.
    int IndexOfId(int id) const {
        for (size_t i = 0; i < FRows.size(); ++i)
            if (FRows[i].id == id)
                return int(i);
        return -1;
    }

    // Runs OnFilterRecord only when filtering is on and a handler is set. During the call the
    // state is dsFilter, so field reads go to FFilterBuffer, and the old state is restored whether
    // the handler returns or throws.
    bool Accept(RowBuffer* buffer) {
        if (!Filtered() || !OnFilterRecord)
            return true;
        const TDataSetState old = SetTempState(dsFilter);
        FFilterBuffer = buffer;
        bool accept = true;
        try {
            OnFilterRecord(this, accept);
        } catch (...) {
            RestoreState(old);
            throw;
        }
        RestoreState(old);
        return accept;
    }

    // Maps the dataset state to the buffer that field data is read from and written to. It gives
    // nullptr in browse mode with no buffers and in any state not listed, so reads then report
    // null and writes are dropped.
    RowBuffer* StateBuffer() const {
        switch (State()) {
        case dsCalcFields:
            return static_cast<RowBuffer*>(CalcBuffer());
        case dsFilter:
            return FFilterBuffer;
        case dsBrowse:
            return BuffersInUse() > 0 ? static_cast<RowBuffer*>(ActiveBuffer()) : nullptr;
        case dsEdit:
        case dsInsert:
        case dsNewValue:
        case dsCurValue:
            return static_cast<RowBuffer*>(ActiveBuffer());
        default:
            return nullptr;
        }
    }

    // For dsOldValue this returns the stored row found by the active buffer's id, so old values
    // are what FRows held before the post; a new record's id 0 finds no row, and its old values
    // read as null.
    const std::vector<Value>* StateValues() const {
        if (State() == dsOldValue) {
            // The stored row, as it was before the edit.
            auto* b = static_cast<RowBuffer*>(ActiveBuffer());
            const int i = b ? IndexOfId(b->id) : -1;
            return i < 0 ? nullptr : &FRows[size_t(i)].values;
        }
        RowBuffer* b = StateBuffer();
        return b ? &b->values : nullptr;
    }

    std::vector<Row> FRows;
    // Last id handed out; ids start at 1 because this is incremented before use.
    int FLastId = 0;
    // Ranges from -1, before the first row, to the row count, after the last.
    int FCur = -1;
    bool FOpen = false;
    // Set while Accept runs the filter handler and read by StateBuffer in dsFilter.
    RowBuffer* FFilterBuffer = nullptr;
};

// A memory stream on a blob value that stores its content back when freed (write modes).
class ListBlobStream : public QBuffer {
public:
    // bmWrite starts from empty content, while the other modes load the current field value. Any
    // mode but bmRead writes the buffer back when the stream is destroyed.
    ListBlobStream(ListDataSet* dataSet, TField* field, TBlobStreamMode mode)
        : FDataSet(dataSet), FField(field), FWrite(mode != bmRead) {
        QByteArray current;
        if (mode != bmWrite)
            dataSet->GetFieldData(field, &current);
        setData(current);
        open(QIODevice::ReadWrite);
    }
    ~ListBlobStream() override {
        if (FWrite)
            FDataSet->StoreBlob(FField, data());
    }

private:
    ListDataSet* FDataSet;
    TField* FField;
    bool FWrite;
};

// Defined after ListBlobStream because make_unique needs the complete type.
inline std::unique_ptr<QIODevice> ListDataSet::CreateBlobStream(TField* field,
                                                                TBlobStreamMode mode) {
    return std::make_unique<ListBlobStream>(this, field, mode);
}
