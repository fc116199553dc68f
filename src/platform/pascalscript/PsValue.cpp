/*
 * Implements the PsValue operations. A process-wide count of live array elements is fed by
 * PsArrayData, and payloads are released by kind: strings are destroyed in place, while array,
 * aggregate, set and reference payloads are reference-counted and deleted when the last holder
 * lets go. Conversions between kinds never fail; text or values they cannot use yield 0, false or
 * an empty string. Element access tolerates bad indexes, and floats are formatted as scripts
 * display them.
 */
#include "platform/pascalscript/PsValue.h"

#include "platform/pascalscript/PsNodes.h"

#include <atomic>
#include <cmath>

namespace {
// The count is shared by every runtime and thread. Relaxed ordering is enough because it is only
// ever read as a total.
std::atomic<int64_t> g_liveElements{0};
}

// Adding records the current size and subtracting removes that recorded count, so the two always
// cancel. For example, if 10 elements are added and items later grows to 15, account(-1) still
// subtracts 10.
void PsArrayData::account(int sign) {
    if (sign > 0)
        counted_ = int64_t(items.size());
    g_liveElements.fetch_add(sign * counted_, std::memory_order_relaxed);
}

int64_t PsArrayData::liveElements() {
    return g_liveElements.load(std::memory_order_relaxed);
}

void PsValue::releaseOwned() {
    switch (kind) {
    case PsKind::Str:
        str().~QString();
        break;
    case PsKind::Array:
    case PsKind::Agg:
    case PsKind::Set:
        if (h && --h->refs == 0)
            delete h;
        break;
    case PsKind::Ref:
        if (r.owner && --r.owner->refs == 0)
            delete r.owner;
        break;
    default:
        break;
    }
}

PsValue psMakeArray(std::vector<PsValue> items) {
    PsValue v;
    v.kind = PsKind::Array;
    // An empty array holds no payload (h is null), which length and at allow for. An aggregate
    // always gets one.
    v.h = items.empty() ? nullptr : new PsArrayData(std::move(items));
    return v;
}

PsValue psMakeAggregate(std::vector<PsValue> items) {
    PsValue v;
    v.kind = PsKind::Agg;
    v.h = new PsArrayData(std::move(items));
    return v;
}

// Unlike PsSystem's parseInteger, this accepts surrounding whitespace and a 0x prefix but not -$.
static bool parseInt(const QString& s, int64_t& out) {
    QString t = s.trimmed();
    bool ok = false;
    if (t.startsWith(QLatin1Char('$')))
        out = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        out = t.mid(2).toLongLong(&ok, 16);
    else
        out = t.toLongLong(&ok, 10);
    return ok;
}

int64_t PsValue::toInt() const {
    switch (kind) {
    case PsKind::Int:
    case PsKind::Bool:
    case PsKind::Char:
        return i;
    case PsKind::Float:
        // Out-of-range or non-finite floats convert to 0. Others round halves to even, so 2.5
        // gives 2.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            return 0;
        return int64_t(std::nearbyint(d));
    case PsKind::Str: {
        int64_t v = 0;
        if (parseInt(str(), v))
            return v;
        bool ok = false;
        // Text that is not an integer is tried as a float, so "3.7" gives 4 and "abc" gives 0.
        double dv = str().trimmed().toDouble(&ok);
        return ok && std::isfinite(dv) && std::fabs(dv) < 9.2e18 ? int64_t(std::nearbyint(dv)) : 0;
    }
    default:
        return 0;
    }
}

double PsValue::toFloat() const {
    switch (kind) {
    case PsKind::Int:
    case PsKind::Bool:
    case PsKind::Char:
        return double(i);
    case PsKind::Float:
        return d;
    case PsKind::Str: {
        bool ok = false;
        double v = str().trimmed().toDouble(&ok);
        return ok ? v : 0;
    }
    default:
        return 0;
    }
}

bool PsValue::toBool() const {
    switch (kind) {
    case PsKind::Str:
        // "TRUE" in any case is true. Otherwise the text goes through toInt, so "0.4" rounds to 0
        // (false) and "1.2" rounds to 1 (true).
        return str().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || toInt() != 0;
    case PsKind::Float:
        return d != 0;
    case PsKind::Obj:
        return p != nullptr;
    default:
        // Unassigned and Null count as false whatever i holds.
        return i != 0 && kind != PsKind::Unassigned && kind != PsKind::Null;
    }
}

QString PsValue::toString() const {
    switch (kind) {
    case PsKind::Int:
        return QString::number(i);
    case PsKind::Float:
        return psFloatToStr(d);
    case PsKind::Bool:
        return i ? QStringLiteral("True") : QStringLiteral("False");
    case PsKind::Char:
        return QString(QChar(char16_t(i)));
    case PsKind::Str:
        return str();
    default:
        return {};
    }
}

int PsValue::length() const {
    if ((kind == PsKind::Array || kind == PsKind::Agg) && h)
        return int(static_cast<PsArrayData*>(h)->items.size());
    if (kind == PsKind::Str)
        return int(str().size());
    return 0;
}

const PsValue& PsValue::at(int index) const {
    static const PsValue empty;
    if ((kind == PsKind::Array || kind == PsKind::Agg) && h) {
        auto& items = static_cast<PsArrayData*>(h)->items;
        // A bad index, or a value that is not an array, yields a shared default value instead of
        // an error.
        if (index >= 0 && size_t(index) < items.size())
            return items[size_t(index)];
    }
    return empty;
}

bool PsValue::setContains(int ordinal) const {
    // Sets hold only the ordinals 0..255, and anything outside that range reports not contained.
    return kind == PsKind::Set && h && ordinal >= 0 && ordinal < 256 &&
           static_cast<PsSetData*>(h)->bits.test(size_t(ordinal));
}

void PsValue::unshare() {
    // Copy-on-write applies to aggregates only. An Array payload stays shared between its holders.
    if (kind == PsKind::Agg && h && h->refs > 1) {
        auto* copy = new PsArrayData(static_cast<PsArrayData*>(h)->items);
        --h->refs;
        h = copy;
    }
}

QString psFloatToStr(double d) {
    if (std::isnan(d))
        return QStringLiteral("NAN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Fifteen significant digits are used. For example, 1e-100 becomes mantissa "1" and exponent
    // "-100", which prints as 1E-100.
    QString s = QString::number(d, 'g', 15);
    int e = s.indexOf(QLatin1Char('e'));
    if (e < 0)
        return s;
    // 1.5e-05 -> 1.5E-5, 1e+20 -> 1E20
    QString mant = s.left(e);
    QString exp = s.mid(e + 1);
    bool neg = exp.startsWith(QLatin1Char('-'));
    if (exp.startsWith(QLatin1Char('+')) || neg)
        exp.remove(0, 1);
    // At least one exponent digit is always kept, so an exponent of zero digits cannot result.
    while (exp.size() > 1 && exp.startsWith(QLatin1Char('0')))
        exp.remove(0, 1);
    return mant + QLatin1Char('E') + (neg ? QStringLiteral("-") : QString()) + exp;
}
