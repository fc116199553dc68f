#include "quenta/core/QNTypes.h"

void TNameValueContainer::Clear() {
    FNames.clear();
    FValues.clear();
}

int TNameValueContainer::IndexOf(const QString& name) const {
    for (int i = 0; i < FNames.size(); ++i)
        if (FNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TNameValueContainer::Delete(const QString& name) {
    const int i = IndexOf(name);
    if (i < 0)
        return;
    FNames.removeAt(i);
    FValues.removeAt(i);
}

QString TNameValueContainer::ValuesByName(const QString& name) const {
    const int i = IndexOf(name);
    return i < 0 ? QString() : FValues[i];
}

void TNameValueContainer::SetValuesByName(const QString& name, const QString& value) {
    const int i = IndexOf(name);
    if (i >= 0) {
        FValues[i] = value;
        return;
    }
    FNames << name;
    FValues << value;
}

int AddFieldInfoRec(TFieldInfoRecs& recs) {
    recs.append(TFieldInfoRec{});
    return int(recs.size()) - 1;
}

int AddTableInfoRec(TTableInfoRecs& recs) {
    recs.append(TTableInfoRec{});
    return int(recs.size()) - 1;
}
