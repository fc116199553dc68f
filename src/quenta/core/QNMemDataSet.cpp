/*
 * Builds a dataset whose field defs come from its own fields and whose records live in a
 * TQNMemDataSetData store.
 */
#include "quenta/core/QNMemDataSet.h"

TQNMemDataSet::TQNMemDataSet(QObject* owner) : TQNDataSet(owner) {}

void TQNMemDataSet::CreateDataSet() {
    TQNDataSet::InternalInitFieldDefs();
}

// CreateDataSet runs only when no defs exist, so defs set earlier through AssignFields are kept.
void TQNMemDataSet::InternalInitFieldDefs() {
    if (FieldDefs().Count() == 0)
        CreateDataSet();
}

std::unique_ptr<TQNDataSetData> TQNMemDataSet::CreateDataRecs() {
    return std::make_unique<TQNMemDataSetData>(this);
}
