// Feeds arbitrary text to the filter-expression evaluator and to StringToDateTime.
// Run: build/fuzz/tests/fuzz/filter/fuzz_filter -max_total_time=600 corpus/
#include "platform/db/Exceptions.h"
#include "quenta/core/QNDateTime.h"
#include "quenta/sql/QNExpr.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // Never raises; any text gives a value.
    const TDateTime dt = StringToDateTime(text);
    if (dt != 0)
        (void)DateTimeToString(dt); // whatever it read must be printable

    TQNExpr expr;
    // Names give values of every kind, so the Variant operations are exercised too.
    expr.OnGetIdentifier = [](const QString& name, Variant& value) {
        switch (name.size() % 7) {
        case 0:
            value = Variant::null();
            break;
        case 1:
            value = Variant(static_cast<qint32>(name.size()));
            break;
        case 2:
            value = Variant(name);
            break;
        case 3:
            value = Variant::fromDateTime(41482.5);
            break;
        case 4:
            value = Variant(name.size() * 0.5);
            break;
        case 5:
            value = Variant(name.size() % 2 == 0);
            break;
        default:
            value = Variant(static_cast<qint64>(1) << 40);
            break;
        }
    };
    expr.SetCaseInsensitive(size % 2 == 0);
    if (size % 3 == 0)
        expr.SetDateFormat(QStringLiteral("dd.mm.yyyy"));
    expr.SetExpression(text);
    try {
        expr.Execute();
        (void)expr.GetValue().debugString();
    } catch (const Exception&) {
        // Incompatible types, bad dates, division by zero: errors the caller shows.
    }
    for (const TQNExprError& e : expr.Errors())
        (void)expr.ErrorStr(e.code, e.data);
    return 0;
}
