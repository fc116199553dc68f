#pragma once

// Shared declarations of the dataset framework: states, fetch modes, data events, option
// sets, the record-buffer base and the framework's error.
//
// The framework is single-threaded: datasets, fields, data sources, links and connections
// are created and used on the user-interface thread only and take no locks.

#include "platform/db/Exceptions.h"

#include <QByteArray>
#include <QFlags>
#include <QString>

#include <exception>
#include <functional>

// Dataset states. The order matters: code tests "this state or a later one".
enum TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening,
};

// States in which field values may be written.
bool IsWriteState(TDataSetState state);
// Edit and insert (and set-key): a record is being changed by the user.
bool IsEditState(TDataSetState state);

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };

// Where a record buffer stands: on a stored row, before the first, after the last, or a new
// row being inserted.
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };

enum class TResyncOption { Exact = 1, Center = 2 };
Q_DECLARE_FLAGS(TResyncMode, TResyncOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TResyncMode)

enum TDataEvent {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl,
    deConnectChange,
};

// Locate options: bit 1 case-insensitive, bit 2 partial key.
enum class TLocateOption { CaseInsensitive = 1, PartialKey = 2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

enum class TFilterOption { CaseInsensitive = 1, NoPartialCompare = 2 };
Q_DECLARE_FLAGS(TFilterOptions, TFilterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFilterOptions)

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// A bookmark: bytes that the dataset makes for a row and can find the row by again.
// An empty array is "no bookmark".
using TBookmark = QByteArray;

// A record buffer of a dataset. The framework allocates, rotates and frees buffers; what a
// buffer holds is the dataset's business (the data-access core's records derive from this).
class TRecordBuffer {
public:
    virtual ~TRecordBuffer() = default;
};

// The framework's own error ("Field 'x' not found", "Dataset not in edit or insert mode"...).
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

[[noreturn]] void DatabaseError(const QString& message);

// Where exceptions go that cannot travel to a caller (raised while a stream or a dataset is
// being freed): the application installs a handler that shows them; without one they are
// written to the debug log.
using TApplicationExceptionHandler = std::function<void(std::exception_ptr)>;
void SetApplicationExceptionHandler(TApplicationExceptionHandler handler);
// Hands the exception to the handler; a null pointer is ignored.
void HandleApplicationException(std::exception_ptr error);

// Framework texts shared by several units.
namespace dbmsg {
inline const char* const FieldNotFound = "Field '%1' not found";
inline const char* const NotEditing = "Dataset not in edit or insert mode";
inline const char* const DataSetClosed = "Cannot perform this operation on a closed dataset";
inline const char* const DataSetOpen = "Cannot perform this operation on an open dataset";
inline const char* const DataSetEmpty = "Cannot perform this operation on an empty dataset";
inline const char* const DataSetReadOnly = "Cannot modify a read-only dataset";
inline const char* const RecordNotFound = "Record not found";
inline const char* const BookmarkNotFound = "Bookmark not found";
inline const char* const FieldRequired = "Field '%1' must have a value";
inline const char* const FieldReadOnly = "Field '%1' cannot be modified";
inline const char* const CircularDataLink = "Circular datalinks are not allowed";
inline const char* const ParamNotFound = "Parameter '%1' not found";
inline const char* const UnknownFieldType = "Field '%1' is of an unknown type";
inline const char* const NoDataSet = "Field '%1' has no dataset";
inline const char* const IndexNotFound = "Index '%1' not found";
} // namespace dbmsg
