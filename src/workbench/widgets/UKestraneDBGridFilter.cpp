#include "workbench/widgets/UKestraneDBGridFilter.h"

#include "platform/db/Fields.h"
#include "quenta/core/QNDatabase.h"
#include "quenta/sql/QNLike.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>

#include <climits>
#include <cmath>
#include <limits>

QString FilterFieldName(const QString& fieldName) {
    const bool bracket = fieldName.contains(QLatin1Char(']'));
    const bool quote = fieldName.contains(QLatin1Char('"'));
    if (fieldName.isEmpty() || (bracket && quote) || fieldName.contains(QLatin1Char('\r')) ||
        fieldName.contains(QLatin1Char('\n')))
        return {};
    if (bracket)
        return QLatin1Char('"') + fieldName + QLatin1Char('"');
    return QLatin1Char('[') + fieldName + QLatin1Char(']');
}

namespace {

bool IsNumericField(const TField* field) {
    return IsFloatType(field->DataType()) || IsIntegerType(field->DataType());
}

// A number as both the filter evaluator and SQL read it, or empty when the text is none.
QString NumberLiteral(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return {};
    bool ok = false;
    const qlonglong whole = trimmed.toLongLong(&ok);
    if (ok && whole >= INT_MIN && whole <= INT_MAX)
        return QString::number(whole);
    const double real = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(real))
        return {};
    // The evaluator reads an exponent only as an upper-case "E".
    return QString::number(real, 'g', 17).toUpper();
}

} // namespace

QString FilterLiteral(const TField* field, const QString& text) {
    if (IsNumericField(field))
        if (QString number = NumberLiteral(text); !number.isEmpty())
            return number;
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

namespace {

bool IsTextField(const TField* field) {
    switch (field->DataType()) {
    case ftString:
    case ftWideString:
    case ftFixedChar:
    case ftFixedWideChar:
    case ftMemo:
    case ftWideMemo:
        return true;
    default:
        return false;
    }
}

QString LikePattern(const QString& name, QString pattern) {
    pattern.replace(QLatin1Char('\''), QLatin1String("''"));
    return name + QLatin1String(" LIKE '") + pattern + QLatin1Char('\'');
}

QString GlobPattern(const QString& name, QString pattern) {
    pattern.replace(QLatin1Char('\''), QLatin1String("''"));
    return name + QLatin1String(" GLOB '") + pattern + QLatin1Char('\'');
}

// Words typed into a text column are found in the case the column's collation compares in:
// NOCASE columns without regard to the case of ASCII letters (as NOCASE and LIKE fold them),
// all others (BINARY, RTRIM, a column of no table, and collations whose rules are not known
// here, since the engine's pattern operators do not consult collations) letter for letter.
bool MatchesIgnoringCase(const TField* field) {
    const QNDatabase::TQNFieldDef* def = QNDatabase::FieldDefOf(field);
    return def != nullptr &&
           def->Collation.compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0;
}

// A text typed into a text column, "*" standing for any text: without a "*" the values that
// contain it.
QString ContainsCondition(const TField* field, const QString& name, const QString& text) {
    const bool anyCase = MatchesIgnoringCase(field);
    const QChar star = QLatin1Char('*');
    if (!text.contains(star))
        return anyCase ? LikePattern(name, QLatin1Char('%') + text + QLatin1Char('%'))
                       : GlobPattern(name, star + GlobEscape(text) + star);
    if (anyCase)
        return LikePattern(name, QString(text).replace(star, QLatin1Char('%')));
    QStringList parts = text.split(star);
    for (QString& part : parts)
        part = GlobEscape(part);
    return GlobPattern(name, parts.join(star));
}

} // namespace

QString FilterCondition(const TField* field, const QString& text, bool exact) {
    if (field == nullptr || text.isEmpty() || field->FieldKind() != fkData)
        return {};
    const QString name = FilterFieldName(field->FieldName());
    // A line break cannot be written in a literal of the filter syntax.
    if (name.isEmpty() || text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')))
        return {};
    if (exact)
        return name + QLatin1String(" = ") + FilterLiteral(field, text);
    // Longer operators first: "<>" and "<=" before "<".
    static const QLatin1String operators[] = {QLatin1String("<>"), QLatin1String("<="),
                                              QLatin1String(">="), QLatin1String("="),
                                              QLatin1String("<"),  QLatin1String(">")};
    QString op;
    QString value = text;
    for (const QLatin1String candidate : operators)
        if (text.startsWith(candidate)) {
            op = candidate;
            value = text.mid(candidate.size()).trimmed();
            break;
        }
    if (value.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 &&
        (op.isEmpty() || op == QLatin1String("=") || op == QLatin1String("<>")))
        return name + (op == QLatin1String("<>") ? QLatin1String(" IS NOT NULL")
                                                 : QLatin1String(" IS NULL"));
    if (!op.isEmpty())
        return name + QLatin1Char(' ') + op + QLatin1Char(' ') + FilterLiteral(field, value);
    if (text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('_')))
        return LikePattern(name, text);
    if (IsTextField(field))
        return ContainsCondition(field, name, text);
    return name + QLatin1String(" = ") + FilterLiteral(field, text);
}

QString FilterHint(const TField* field) {
    if (field == nullptr || !IsTextField(field))
        return QStringLiteral("= <> < > % _ NULL");
    return MatchesIgnoringCase(field)
               ? QStringLiteral("contains (any case); = <> < > % _ * NULL")
               : QStringLiteral("contains (match case); = <> < > % _ * NULL");
}

QString FilterHintDetail(const TField* field) {
    const QString compare = QStringLiteral(
        "Start with =, <>, <, >, <= or >= to compare with the value after it; % (any text) and "
        "_ (one character) make a pattern, without regard to case; NULL finds the empty (NULL) "
        "cells.");
    if (field == nullptr || !IsTextField(field))
        return QStringLiteral("Finds the values equal to the value typed. ") + compare;
    return (MatchesIgnoringCase(field)
                ? QStringLiteral("Finds the values that contain the text typed, without regard to "
                                 "the case of the letters A to Z (* stands for any text). ")
                : QStringLiteral("Finds the values that contain the text typed, in the case "
                                 "typed (* stands for any text). ")) +
           compare;
}

bool FilterAppliesOnExit(const TField* field) {
    const TFieldType type = field->DataType();
    return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}

// --- TKestraneGridHeader ---

namespace {
constexpr int FilterBoxWidth = 14;
}

TKestraneGridHeader::TKestraneGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    connect(this, &QHeaderView::sectionResized, this, [this] { PlaceEditors(); });
    connect(this, &QHeaderView::sectionMoved, this, [this] { PlaceEditors(); });
    connect(this, &QHeaderView::geometriesChanged, this, [this] { PlaceEditors(); });
}

void TKestraneGridHeader::SetFilterRowVisible(bool value) {
    if (value == FFilterRowVisible)
        return;
    FFilterRowVisible = value;
    updateGeometry();
    Q_EMIT geometriesChanged();
    PlaceEditors();
    viewport()->update();
}

QLineEdit* TKestraneGridHeader::NewEditor() {
    auto* editor = new QLineEdit(viewport());
    editor->setFrame(false);
    // No length limit: a filter value is as long as the user types it.
    editor->setMaxLength(std::numeric_limits<int>::max());
    connect(editor, &QLineEdit::textEdited, this, [this, editor] {
        const int column = CellIndex(editor);
        if (column < 0)
            return;
        FCells[size_t(column)].exact = false;
        if (OnFilterEdited)
            OnFilterEdited(column, false);
    });
    connect(editor, &QLineEdit::editingFinished, this, [this, editor] {
        const int column = CellIndex(editor);
        if (column >= 0 && OnFilterEdited)
            OnFilterEdited(column, true);
    });
    return editor;
}

void TKestraneGridHeader::SetColumns(const QStringList& names,
                                     const std::function<bool(int)>& filterable) {
    std::vector<Cell> cells;
    cells.reserve(size_t(names.size()));
    for (int column = 0; column < names.size(); ++column) {
        auto kept = std::find_if(FCells.begin(), FCells.end(), [&](const Cell& cell) {
            return cell.editor && cell.name.compare(names.at(column), Qt::CaseInsensitive) == 0;
        });
        Cell cell;
        if (kept != FCells.end()) {
            // The editor the user may be typing in survives a reopen of the same result.
            cell = std::move(*kept);
            kept->editor = nullptr;
        } else {
            cell.editor = NewEditor();
        }
        cell.name = names.at(column);
        cell.editor->setEnabled(filterable && filterable(column));
        cells.push_back(std::move(cell));
    }
    for (Cell& gone : FCells)
        delete gone.editor.data();
    FCells = std::move(cells);
    PlaceEditors();
}

void TKestraneGridHeader::ClearFilters() {
    for (Cell& cell : FCells) {
        cell.editor->clear();
        cell.value.clear();
        cell.exact = false;
    }
}

int TKestraneGridHeader::CellIndex(QLineEdit* editor) const {
    for (size_t i = 0; i < FCells.size(); ++i)
        if (FCells[i].editor == editor)
            return int(i);
    return -1;
}

QLineEdit* TKestraneGridHeader::FilterEditor(int column) const {
    return column >= 0 && size_t(column) < FCells.size() ? FCells[size_t(column)].editor.data()
                                                         : nullptr;
}

bool TKestraneGridHeader::FilterExact(int column) const {
    return column >= 0 && size_t(column) < FCells.size() && FCells[size_t(column)].exact;
}

void TKestraneGridHeader::SetFilterText(int column, const QString& text, bool exact) {
    QLineEdit* editor = FilterEditor(column);
    if (editor == nullptr)
        return;
    editor->setText(text);
    FCells[size_t(column)].value = text;
    FCells[size_t(column)].exact = exact;
}

QString TKestraneGridHeader::FilterValue(int column) const {
    return column >= 0 && size_t(column) < FCells.size() ? FCells[size_t(column)].value : QString();
}

void TKestraneGridHeader::TakeFilterText(int column) {
    if (QLineEdit* editor = FilterEditor(column))
        FCells[size_t(column)].value = editor->text();
}

int TKestraneGridHeader::FilterRowHeight() const {
    if (!FFilterRowVisible)
        return 0;
    // Measured once per font: asked for at every section's paint.
    if (FEditorHeight < 0) {
        QLineEdit probe;
        probe.setFrame(false);
        probe.setFont(font());
        FEditorHeight = probe.sizeHint().height();
    }
    return FEditorHeight;
}

void TKestraneGridHeader::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FEditorHeight = -1;
    QHeaderView::changeEvent(event);
}

QSize TKestraneGridHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(size.height() + FilterRowHeight());
    return size;
}

int TKestraneGridHeader::CaptionHeight() const {
    return std::max(0, height() - FilterRowHeight());
}

QRect TKestraneGridHeader::FilterBoxRect(int column) const {
    if (!FFilterRowVisible || column < 0 || column >= count() || isSectionHidden(column))
        return {};
    const int left = sectionViewportPosition(column);
    const int width = std::min(FilterBoxWidth, sectionSize(column) / 2);
    return QRect(left + sectionSize(column) - width, 0, width, CaptionHeight());
}

void TKestraneGridHeader::PlaceEditors() {
    const int top = CaptionHeight();
    const int rowHeight = height() - top;
    for (size_t i = 0; i < FCells.size(); ++i) {
        QLineEdit* editor = FCells[i].editor;
        const int column = int(i);
        const bool shown = FFilterRowVisible && column < count() && !isSectionHidden(column);
        if (shown)
            editor->setGeometry(sectionViewportPosition(column), top, sectionSize(column) - 1,
                                rowHeight);
        editor->setVisible(shown && isVisible());
    }
}

void TKestraneGridHeader::paintSection(QPainter* painter, const QRect& rect,
                                       int logicalIndex) const {
    QRect caption = rect;
    caption.setHeight(CaptionHeight());
    painter->save();
    QHeaderView::paintSection(painter, caption, logicalIndex);
    painter->restore();
    if (!FFilterRowVisible)
        return;
    QStyleOption arrow;
    arrow.initFrom(this);
    const int width = std::min(FilterBoxWidth, rect.width() / 2);
    arrow.rect = QRect(rect.right() - width + 1, caption.top(), width, caption.height());
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, this);
}

void TKestraneGridHeader::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const int column = logicalIndexAt(at);
    if (event->button() == Qt::LeftButton && column >= 0 && FilterBoxRect(column).contains(at)) {
        // The box opens its list; the caption is not sorted by this click.
        event->accept();
        if (OnFilterBoxClicked)
            OnFilterBoxClicked(column);
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void TKestraneGridHeader::resizeEvent(QResizeEvent* event) {
    QHeaderView::resizeEvent(event);
    PlaceEditors();
}

void TKestraneGridHeader::showEvent(QShowEvent* event) {
    QHeaderView::showEvent(event);
    PlaceEditors();
}
