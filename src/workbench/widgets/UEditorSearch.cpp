#include "workbench/widgets/UEditorSearch.h"

#include "workbench/widgets/EditorBulkEdit.h"
#include "workbench/widgets/QsciHeaders.h"

#include <QRegularExpression>
#include <QStringMatcher>

#include <algorithm>
#include <cstring>

namespace {

bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The position after the character at pos (a surrogate pair is one character).
qsizetype StepPast(const QString& text, qsizetype pos) {
    if (pos < text.size() && text.at(pos).isHighSurrogate() && pos + 1 < text.size() &&
        text.at(pos + 1).isLowSurrogate())
        return pos + 2;
    return pos + 1;
}

qsizetype StepBack(const QString& text, qsizetype pos) {
    if (pos >= 2 && text.at(pos - 1).isLowSurrogate() && text.at(pos - 2).isHighSurrogate())
        return pos - 2;
    return pos - 1;
}

char32_t CodePointAt(const uchar* s, qsizetype size, int& length);

// UTF-8 bytes read the way the editor keeps them: every byte that begins no valid sequence is
// a character of its own, read as U+FFFD; invalid receives the index of each such character.
QString DecodeUtf8(const uchar* bytes, qsizetype size, std::vector<qsizetype>& invalid) {
    QString text;
    text.reserve(size);
    for (qsizetype i = 0; i < size;) {
        int length = 0;
        const char32_t c = CodePointAt(bytes + i, size - i, length);
        if (length == 1 && c == QChar::ReplacementCharacter)
            invalid.push_back(text.size());
        if (QChar::requiresSurrogates(c)) {
            text += QChar(QChar::highSurrogate(c));
            text += QChar(QChar::lowSurrogate(c));
        } else {
            text += QChar(char16_t(c));
        }
        i += length;
    }
    return text;
}

// The editor's text as a QString, with the editor's byte positions converted on demand. The
// conversion walks from the last position converted, so nearby positions cost little.
class TEditorText {
public:
    explicit TEditorText(QsciScintilla* editor) : FEditor(editor), FUtf8(editor->isUtf8()) {
        Read();
    }

    const QString& Text() const { return FText; }

    long ToBytes(qsizetype index) {
        if (!FUtf8)
            return long(index);
        while (FIndex < index)
            FBytes += Width(FIndex++);
        while (FIndex > index)
            FBytes -= Width(--FIndex);
        return FBytes;
    }
    qsizetype ToIndex(long bytes) {
        if (!FUtf8)
            return std::clamp<qsizetype>(bytes, 0, FText.size());
        while (FBytes < bytes && FIndex < FText.size())
            FBytes += Width(FIndex++);
        while (FBytes > bytes && FIndex > 0)
            FBytes -= Width(--FIndex);
        // A pair's second unit (no bytes of its own) is passed: a position never splits a
        // character outside the BMP.
        if (FIndex < FText.size() && Width(FIndex) == 0)
            ++FIndex;
        return FIndex;
    }

    qsizetype Caret() { return ToIndex(Send(QsciScintillaBase::SCI_GETCURRENTPOS)); }
    qsizetype SelectionStart() { return ToIndex(Send(QsciScintillaBase::SCI_GETSELECTIONSTART)); }
    qsizetype SelectionEnd() { return ToIndex(Send(QsciScintillaBase::SCI_GETSELECTIONEND)); }

    void Select(qsizetype anchor, qsizetype caret) {
        const long a = ToBytes(anchor);
        FEditor->SendScintilla(QsciScintillaBase::SCI_SETSEL, a, ToBytes(caret));
    }
    // The 0-based line and character column of a position.
    std::pair<int, int> LineColumn(qsizetype index) {
        const int line = int(Send(QsciScintillaBase::SCI_LINEFROMPOSITION, ToBytes(index)));
        const qsizetype lineStart =
            index > 0 ? FText.lastIndexOf(QLatin1Char('\n'), index - 1) + 1 : 0;
        return {line, int(index - lineStart)};
    }

    // The document's bytes in place; valid until the next change.
    const char* Bytes() const {
        return reinterpret_cast<const char*>(
            FEditor->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    }
    QByteArray Encode(const QString& value) const {
        return FUtf8 ? value.toUtf8() : value.toLatin1();
    }
    // Replaces the bytes [from, to) in the editor as one undo step and puts the caret at
    // caret; the copy is not kept in step, so nothing may use it afterwards.
    void ReplaceBytesLast(long from, long to, const QByteArray& bytes, long caret) {
        FEditor->beginUndoAction();
        {
            const TQuietEdit quiet(FEditor);
            FEditor->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, from, to);
            FEditor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET,
                                   (unsigned long)bytes.size(), bytes.constData());
        }
        FEditor->endUndoAction();
        SelectBytes(caret);
    }

    long Length() { return Send(QsciScintillaBase::SCI_GETLENGTH); }
    void SelectBytes(long caret) {
        FEditor->SendScintilla(QsciScintillaBase::SCI_SETSEL, caret, caret);
    }

    // Replaces [start, start + length) in the editor by bytes and keeps the copy in step; the
    // length in the copy of what replaced it.
    qsizetype Replace(qsizetype start, qsizetype length, const QByteArray& bytes) {
        const long from = ToBytes(start);
        const long to = ToBytes(start + length);
        FEditor->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, from, to);
        FEditor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, (unsigned long)bytes.size(),
                               bytes.constData());
        if (!FUtf8 || (FInvalid.empty() && QByteArrayView(bytes).isValidUtf8())) {
            const QString with = FUtf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
            FText.replace(start, length, with);
            // The text before start is unchanged: the walk restarts there.
            FIndex = start;
            FBytes = from;
            return with.size();
        }
        // Bytes that are no valid UTF-8 may pair with their neighbours into one character:
        // the copy is read again as the editor now holds it.
        const qsizetype before = FText.size();
        Read();
        return FText.size() - before + length;
    }

private:
    // The document's bytes read in place (no copy of a large script before converting it).
    void Read() {
        FText.clear();
        FInvalid.clear();
        FIndex = 0;
        FBytes = 0;
        const long length = Send(QsciScintillaBase::SCI_GETLENGTH);
        const char* bytes = Bytes();
        if (!bytes || length <= 0)
            return;
        if (!FUtf8) {
            FText = QString::fromLatin1(bytes, length);
            return;
        }
        FText = QString::fromUtf8(bytes, length);
        // Invalid bytes: the positions need one character for each, as the editor has them,
        // whatever the library's decoder makes of them.
        if (FText.contains(QChar::ReplacementCharacter) &&
            !QByteArrayView(bytes, length).isValidUtf8())
            FText = DecodeUtf8(reinterpret_cast<const uchar*>(bytes), length, FInvalid);
    }
    long Send(unsigned int message, unsigned long wParam = 0) {
        return FEditor->SendScintilla(message, wParam, long(0));
    }
    // UTF-8 bytes of the character unit at i (a surrogate pair counts 4 at its first unit).
    int Width(qsizetype i) const {
        const char16_t c = FText.at(i).unicode();
        if (c < 0x80)
            return 1;
        if (c < 0x800)
            return 2;
        if (QChar::isHighSurrogate(c) && i + 1 < FText.size() && FText.at(i + 1).isLowSurrogate())
            return 4;
        if (QChar::isLowSurrogate(c) && i > 0 && FText.at(i - 1).isHighSurrogate())
            return 0;
        if (c == QChar::ReplacementCharacter && !FInvalid.empty() &&
            std::binary_search(FInvalid.begin(), FInvalid.end(), i))
            return 1;
        return 3;
    }

    QsciScintilla* FEditor;
    bool FUtf8;
    QString FText;
    // The characters that stand for one invalid byte each, in order (none in valid UTF-8).
    std::vector<qsizetype> FInvalid;
    qsizetype FIndex = 0;
    long FBytes = 0;
};

} // namespace

// --- the matcher ---

struct TTextMatcher::TImpl {
    QString Search;
    bool Regex = false;
    bool WholeWord = false;
    Qt::CaseSensitivity Case = Qt::CaseSensitive;
    // The plain text's skip table, made once for every search of the run.
    QStringMatcher Plain;
    QRegularExpression Expression;
    // The same pattern without the JIT: its backtracking lives on the heap, so a pattern that
    // runs out of the JIT's fixed stack on a long line is still matched (slower).
    QRegularExpression Interpreted;

    // The text last checked for valid UTF-16, and the answer. Held, so a text that still
    // shares its data with it is unchanged since.
    mutable QString Checked;
    mutable bool CheckedValid = false;

    // view: the start of text, searched from offset.
    QRegularExpressionMatch Match(const QString& text, QStringView view, qsizetype offset) const {
        // The library checks the subject from the offset to its end at every match unless told
        // it is valid: checked once here, a replace over many matches stays linear.
        const QRegularExpression::MatchOptions options =
            ValidSubject(text, view.size(), offset)
                ? QRegularExpression::DontCheckSubjectStringMatchOption
                : QRegularExpression::NoMatchOption;
        QRegularExpressionMatch m =
            Expression.match(view, offset, QRegularExpression::NormalMatch, options);
        if (!m.hasMatch())
            m = Interpreted.match(view, offset, QRegularExpression::NormalMatch, options);
        return m;
    }
    // Whether the first size units of text are valid UTF-16 and offset starts a character
    // there, as an unchecked match needs.
    bool ValidSubject(const QString& text, qsizetype size, qsizetype offset) const {
        if (!text.isSharedWith(Checked) || text.constData() != Checked.constData() ||
            text.size() != Checked.size()) {
            Checked = text;
            CheckedValid = text.isValidUtf16();
        }
        const auto splitsPair = [&text](qsizetype at) {
            return at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() &&
                   text.at(at).isLowSurrogate();
        };
        return CheckedValid && !splitsPair(size) && (offset >= size || !splitsPair(offset));
    }

    bool WholeWordAt(const QString& text, qsizetype start, qsizetype end) const {
        if (!WholeWord)
            return true;
        const bool before = start > 0 && IsWordChar(text.at(start - 1));
        const bool after = end < text.size() && IsWordChar(text.at(end));
        return !before && !after;
    }
};

TTextMatcher::TTextMatcher(const QString& search, bool regex, bool matchCase, bool wholeWord)
    : FImpl(new TImpl) {
    FImpl->Search = search;
    FImpl->Regex = regex;
    FImpl->WholeWord = wholeWord;
    FImpl->Case = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    FImpl->Plain = QStringMatcher(search, FImpl->Case);
    if (regex) {
        QRegularExpression::PatternOptions options = QRegularExpression::MultilineOption;
        if (!matchCase)
            options |= QRegularExpression::CaseInsensitiveOption;
        FImpl->Expression = QRegularExpression(search, options);
        FImpl->Interpreted = QRegularExpression(QStringLiteral("(*NO_JIT)") + search, options);
    }
}

TTextMatcher::~TTextMatcher() {
    delete FImpl;
}

bool TTextMatcher::IsValid() const {
    return !FImpl->Search.isEmpty() && (!FImpl->Regex || FImpl->Expression.isValid());
}

bool TTextMatcher::IsRegex() const {
    return FImpl->Regex;
}

QString TTextMatcher::ErrorString() const {
    if (FImpl->Search.isEmpty())
        return QStringLiteral("Empty search text");
    return FImpl->Regex ? FImpl->Expression.errorString() : QString();
}

TTextMatcher::TMatch TTextMatcher::Next(const QString& text, qsizetype from, qsizetype to) const {
    if (!IsValid())
        return {};
    to = std::min(to, text.size());
    if (!FImpl->Regex) {
        const qsizetype length = FImpl->Search.size();
        const QStringView view = QStringView(text).left(to);
        for (qsizetype i = FImpl->Plain.indexIn(view, from); i >= 0;
             i = FImpl->Plain.indexIn(view, i + 1))
            if (FImpl->WholeWordAt(text, i, i + length))
                return {i, length, {}, {}};
        return {};
    }
    // The view ends at the block's end, so no match reaches past it.
    const QStringView view = QStringView(text).left(to);
    for (qsizetype offset = from; offset <= to;) {
        const QRegularExpressionMatch m = FImpl->Match(text, view, offset);
        if (!m.hasMatch())
            return {};
        if (FImpl->WholeWordAt(text, m.capturedStart(), m.capturedEnd())) {
            TMatch match{m.capturedStart(), m.capturedLength(), m.capturedTexts(), {}};
            for (int i = 0; i <= m.lastCapturedIndex(); ++i)
                match.GroupStarts << m.capturedStart(i);
            return match;
        }
        offset = StepPast(text, m.capturedStart());
    }
    return {};
}

TTextMatcher::TMatch TTextMatcher::Previous(const QString& text, qsizetype from,
                                            qsizetype to) const {
    if (!IsValid())
        return {};
    to = std::min(to, text.size());
    if (!FImpl->Regex) {
        const qsizetype length = FImpl->Search.size();
        if (to - length < from)
            return {};
        for (qsizetype i = text.lastIndexOf(FImpl->Search, to - length, FImpl->Case); i >= from;
             i = i > 0 ? text.lastIndexOf(FImpl->Search, i - 1, FImpl->Case) : -1)
            if (FImpl->WholeWordAt(text, i, i + length))
                return {i, length, {}, {}};
        return {};
    }
    // The last of the matches found going forward.
    TMatch last;
    for (TMatch m = Next(text, from, to); m.Found();) {
        last = m;
        const qsizetype next = m.Length > 0 ? m.End() : StepPast(text, m.End());
        if (next > to)
            break;
        m = Next(text, next, to);
    }
    return last;
}

namespace {

// Reads a regular expression's replacement (see Replacement): its text goes to text a
// character at a time, each group it names to group by number.
template <class TText, class TGroup>
void ExpandReplacement(const QString& replacement, TText text, TGroup group) {
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement.at(i);
        const QChar next = i + 1 < replacement.size() ? replacement.at(i + 1) : QChar();
        if (c == QLatin1Char('\\') && !next.isNull()) {
            ++i;
            text(next == QLatin1Char('n')   ? QChar(u'\n')
                 : next == QLatin1Char('t') ? QChar(u'\t')
                 : next == QLatin1Char('r') ? QChar(u'\r')
                                            : next);
        } else if (c == QLatin1Char('$') && next == QLatin1Char('&')) {
            ++i;
            group(0);
        } else if (c == QLatin1Char('$') && next.isDigit()) {
            ++i;
            group(next.digitValue());
        } else if (c == QLatin1Char('$') && next == QLatin1Char('{')) {
            const qsizetype close = replacement.indexOf(QLatin1Char('}'), i + 2);
            bool ok = false;
            const int number =
                close > 0 ? QStringView(replacement).mid(i + 2, close - i - 2).toInt(&ok) : 0;
            if (!ok) {
                text(c);
                continue;
            }
            group(number);
            i = close;
        } else {
            text(c);
        }
    }
}

} // namespace

QString TTextMatcher::Replacement(const TMatch& match, const QString& replacement) const {
    if (!FImpl->Regex)
        return replacement;
    QString result;
    result.reserve(replacement.size());
    ExpandReplacement(
        replacement, [&result](QChar c) { result += c; },
        [&result, &match](int n) { result += match.Groups.value(n); });
    return result;
}

// --- the run ---

namespace {

// Appends the bytes a match is replaced with to out. A regular expression's groups are copied
// from the editor's own bytes, so a group over bytes that are no valid UTF-8 keeps them as they
// were.
void AppendReplacement(QByteArray& out, TEditorText& text, const TTextMatcher& matcher,
                       const TTextMatcher::TMatch& match, const QString& replacement) {
    if (!matcher.IsRegex()) {
        out += text.Encode(replacement);
        return;
    }
    QString pending; // characters beyond ASCII, encoded together (a surrogate pair whole)
    const auto flush = [&] {
        if (!pending.isEmpty())
            out += text.Encode(pending);
        pending.clear();
    };
    ExpandReplacement(
        replacement,
        [&](QChar c) {
            if (c.unicode() < 0x80 && pending.isEmpty())
                out += char(c.unicode());
            else
                pending += c;
        },
        [&](int n) {
            if (n >= match.GroupStarts.size() || match.GroupStarts.at(n) < 0)
                return;
            flush();
            const qsizetype start = match.GroupStarts.at(n);
            const long from = text.ToBytes(start);
            const long to = text.ToBytes(start + match.Groups.at(n).size());
            out.append(text.Bytes() + from, to - from);
        });
    flush();
}

// Replaces every match inside [from, to) as one edit; the number of matches. The new bytes
// are copied from the document's own bytes between the matches, so a large script is neither
// rebuilt as a string nor converted back, and bytes that are no valid UTF-8 stay as they are.
int ReplaceRange(TEditorText& text, const TTextMatcher& matcher, const QString& replacement,
                 qsizetype from, qsizetype to, bool caretAtStart) {
    const QString& source = text.Text();
    TTextMatcher::TMatch m = matcher.Next(source, from, to);
    if (!m.Found())
        return 0;
    const char* bytes = text.Bytes();
    const long first = text.ToBytes(m.Start);
    QByteArray result;
    // Room for the rest of the document (the walk to positions goes forward only).
    result.reserve(text.Length() - first + 16);
    long copied = first;
    int count = 0;
    bool changed = false;
    while (m.Found()) {
        ++count;
        const long start = text.ToBytes(m.Start);
        const long end = text.ToBytes(m.End());
        result.append(bytes + copied, start - copied);
        const qsizetype at = result.size();
        AppendReplacement(result, text, matcher, m, replacement);
        changed = changed || QByteArrayView(bytes + start, end - start) !=
                                 QByteArrayView(result.constData() + at, result.size() - at);
        copied = end;
        // An empty match is stepped past, or it would be found again.
        const qsizetype next = m.Length > 0 ? m.End() : StepPast(source, m.End());
        if (next > to)
            break;
        m = matcher.Next(source, next, to);
    }
    if (changed)
        text.ReplaceBytesLast(first, copied, result, caretAtStart ? first : first + result.size());
    else
        text.SelectBytes(caretAtStart ? first : copied);
    return count;
}

// The run over the copy of the text: any search, a regular expression too.
class TCopyRun {
public:
    using TMatch = TTextMatcher::TMatch;

    TCopyRun(QsciScintilla* editor, const TTextMatcher& matcher, const QString& replacement)
        : FText(editor), FMatcher(matcher), FReplacement(replacement) {}

    qsizetype Size() const { return FText.Text().size(); }
    qsizetype SelectionStart() { return FText.SelectionStart(); }
    qsizetype SelectionEnd() { return FText.SelectionEnd(); }
    qsizetype Caret() { return FText.Caret(); }
    TMatch Next(qsizetype from, qsizetype to) const {
        return FMatcher.Next(FText.Text(), from, to);
    }
    TMatch Previous(qsizetype from, qsizetype to) const {
        return FMatcher.Previous(FText.Text(), from, to);
    }
    void Select(qsizetype anchor, qsizetype caret) { FText.Select(anchor, caret); }
    std::pair<int, int> LineColumn(qsizetype index) { return FText.LineColumn(index); }
    QString Found(const TMatch& m) const { return FText.Text().mid(m.Start, m.Length); }
    QString With(const TMatch& m) const { return FMatcher.Replacement(m, FReplacement); }
    // Replaces one match; the length of what replaced it.
    qsizetype Replace(const TMatch& m, const QString&) {
        QByteArray with;
        AppendReplacement(with, FText, FMatcher, m, FReplacement);
        return FText.Replace(m.Start, m.Length, with);
    }
    int ReplaceAll(qsizetype from, qsizetype to, bool caretAtStart) {
        return ReplaceRange(FText, FMatcher, FReplacement, from, to, caretAtStart);
    }
    qsizetype After(qsizetype pos) const { return StepPast(FText.Text(), pos); }
    qsizetype Before(qsizetype pos) const { return StepBack(FText.Text(), pos); }

private:
    TEditorText FText;
    const TTextMatcher& FMatcher;
    const QString& FReplacement;
};

// --- plain text over the editor's own bytes ---

// The code point of the UTF-8 sequence at s (size bytes there); a sequence that is not valid
// UTF-8 reads as U+FFFD, as the text would show it. length receives the bytes it spans.
char32_t CodePointAt(const uchar* s, qsizetype size, int& length) {
    length = 1;
    const uchar b = s[0];
    if (b < 0x80)
        return b;
    const int more = b >= 0xF8 ? -1 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (more < 0 || more >= size)
        return QChar::ReplacementCharacter;
    char32_t c = b & (0x3F >> more);
    for (int i = 1; i <= more; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return QChar::ReplacementCharacter;
        c = (c << 6) | (s[i] & 0x3F);
    }
    static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (c < least[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return QChar::ReplacementCharacter;
    length = more + 1;
    return c;
}

// The code point that ends at end, looking back over at most available bytes.
char32_t CodePointBefore(const uchar* end, qsizetype available) {
    qsizetype back = 1;
    while (back < available && back < 4 && (end[-back] & 0xC0) == 0x80)
        ++back;
    int length = 0;
    const char32_t c = CodePointAt(end - back, back, length);
    return length == back ? c : char32_t(QChar::ReplacementCharacter);
}

// As IsWordChar on the text's UTF-16 units: a character outside the BMP borders a word there
// with a surrogate, which is no word character.
bool IsWordCodePoint(char32_t c) {
    return c <= 0xFFFF && (QChar::isLetterOrNumber(c) || c == U'_');
}

// A plain search text found in the editor's UTF-8 bytes, where that finds exactly what
// TTextMatcher finds in the text: the bytes of a valid UTF-8 text match only at whole
// characters, and ignoring the case of an ASCII text compares ASCII letters alone, except for
// "k" and "s", whose case folding also takes the Kelvin sign and the long s.
class TByteMatcher {
public:
    static bool Suits(QsciScintilla* editor, const QString& search, bool regex, bool matchCase) {
        if (regex || search.isEmpty() || !editor->isUtf8() || !search.isValidUtf16() ||
            search.contains(QChar::ReplacementCharacter))
            return false;
        if (matchCase)
            return true;
        for (const QChar c : search)
            if (c.unicode() >= 0x80 || QStringLiteral("kKsS").contains(c))
                return false;
        return true;
    }

    TByteMatcher(const QString& search, bool matchCase, bool wholeWord)
        : FNeedle(matchCase ? search.toUtf8() : search.toUtf8().toLower()), FMatchCase(matchCase),
          FWholeWord(wholeWord) {}

    struct TMatch {
        qsizetype Start = -1;
        qsizetype Length = 0;
        bool Found() const { return Start >= 0; }
        qsizetype End() const { return Start + Length; }
    };

    // The bytes searched: data holds the text's bytes from origin to size, in the text's own
    // positions; nothing before origin is looked at.
    struct TBytes {
        const uchar* Data;
        qsizetype Origin;
        qsizetype Size;
        const uchar* Ptr(qsizetype pos) const { return Data + (pos - Origin); }
    };

    // The first match inside [from, to).
    TMatch Next(const TBytes& text, qsizetype from, qsizetype to) const {
        const qsizetype length = FNeedle.size();
        to = std::min(to, text.Size);
        for (qsizetype i = from; i + length <= to; ++i) {
            if (FMatchCase) {
                // The library's byte search runs over the text many bytes a step; a candidate
                // is then compared whole.
                const void* hit =
                    std::memchr(text.Ptr(i), FNeedle.front(), size_t(to - length + 1 - i));
                if (!hit)
                    return {};
                i = static_cast<const uchar*>(hit) - text.Data + text.Origin;
                if (!EqualAt(text, i))
                    continue;
            } else if (!EqualAt(text, i)) {
                continue;
            }
            if (WholeWordAt(text, i, i + length))
                return {i, length};
        }
        return {};
    }

    // The last match inside [from, to).
    TMatch Previous(const TBytes& text, qsizetype from, qsizetype to) const {
        const qsizetype length = FNeedle.size();
        to = std::min(to, text.Size);
        for (qsizetype i = to - length; i >= from; --i)
            if (EqualAt(text, i) && WholeWordAt(text, i, i + length))
                return {i, length};
        return {};
    }

private:
    bool EqualAt(const TBytes& text, qsizetype pos) const {
        const uchar* s = text.Ptr(pos);
        const auto* n = reinterpret_cast<const uchar*>(FNeedle.constData());
        if (FMatchCase)
            return std::memcmp(s, n, size_t(FNeedle.size())) == 0;
        for (qsizetype i = 0; i < FNeedle.size(); ++i) {
            const uchar c = s[i];
            if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) != n[i])
                return false;
        }
        return true;
    }
    bool WholeWordAt(const TBytes& text, qsizetype start, qsizetype end) const {
        if (!FWholeWord)
            return true;
        if (start > 0 && IsWordCodePoint(CodePointBefore(text.Ptr(start), start - text.Origin)))
            return false;
        int length = 0;
        return end >= text.Size ||
               !IsWordCodePoint(CodePointAt(text.Ptr(end), text.Size - end, length));
    }

    QByteArray FNeedle; // lower case when the case is ignored
    bool FMatchCase;
    bool FWholeWord;
};

// The run over the editor's bytes, for a plain text TByteMatcher suits: the text is neither
// copied nor converted.
class TByteRun {
public:
    using TMatch = TByteMatcher::TMatch;

    TByteRun(QsciScintilla* editor, const TByteMatcher& matcher, const QString& replacement)
        : FEditor(editor), FMatcher(matcher), FReplacement(replacement),
          FWith(replacement.toUtf8()) {}

    qsizetype Size() { return Send(QsciScintillaBase::SCI_GETLENGTH); }
    qsizetype SelectionStart() { return Send(QsciScintillaBase::SCI_GETSELECTIONSTART); }
    qsizetype SelectionEnd() { return Send(QsciScintillaBase::SCI_GETSELECTIONEND); }
    qsizetype Caret() { return Send(QsciScintillaBase::SCI_GETCURRENTPOS); }
    TMatch Next(qsizetype from, qsizetype to) { return FMatcher.Next(Whole(), from, to); }
    TMatch Previous(qsizetype from, qsizetype to) { return FMatcher.Previous(Whole(), from, to); }
    void Select(qsizetype anchor, qsizetype caret) {
        FEditor->SendScintilla(QsciScintillaBase::SCI_SETSEL, anchor, caret);
    }
    // The line and the column in UTF-16 units, as the text's positions count them.
    std::pair<int, int> LineColumn(qsizetype pos) {
        const int line = int(Send(QsciScintillaBase::SCI_LINEFROMPOSITION, pos));
        const qsizetype lineStart = Send(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
        const uchar* bytes = Range(lineStart, pos - lineStart);
        int column = 0;
        for (qsizetype i = 0; i < pos - lineStart; ++i)
            column += ((bytes[i] & 0xC0) != 0x80) + (bytes[i] >= 0xF0);
        return {line, column};
    }
    QString Found(const TMatch& m) {
        return QString::fromUtf8(reinterpret_cast<const char*>(Range(m.Start, m.Length)), m.Length);
    }
    QString With(const TMatch&) const { return FReplacement; }
    qsizetype Replace(const TMatch& m, const QString&) {
        ReplaceBytes(m.Start, m.End(), FWith);
        return FWith.size();
    }
    int ReplaceAll(qsizetype from, qsizetype to, bool caretAtStart);
    qsizetype After(qsizetype pos) {
        const qsizetype size = Size();
        do
            ++pos;
        while (pos < size && Continues(pos));
        return pos;
    }
    qsizetype Before(qsizetype pos) {
        do
            --pos;
        while (pos > 0 && Continues(pos));
        return pos;
    }

private:
    long Send(unsigned int message, qsizetype wParam = 0) {
        return FEditor->SendScintilla(message, (unsigned long)wParam, long(0));
    }
    // Whether the byte at pos continues a character.
    bool Continues(qsizetype pos) {
        return (Send(QsciScintillaBase::SCI_GETCHARAT, pos) & 0xC0) == 0x80;
    }
    // The bytes [pos, pos + length) in place (the editor moves nothing unless they straddle
    // the point of its last change).
    const uchar* Range(qsizetype pos, qsizetype length) {
        return reinterpret_cast<const uchar*>(FEditor->SendScintilla(
            QsciScintillaBase::SCI_GETRANGEPOINTER, (unsigned long)pos, long(length)));
    }
    // The whole text (the editor joins its two halves once, then keeps them so until a change).
    TByteMatcher::TBytes Whole() {
        const auto* data = reinterpret_cast<const uchar*>(
            FEditor->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
        return {data, 0, Size()};
    }
    void ReplaceBytes(qsizetype from, qsizetype to, const QByteArray& bytes) {
        FEditor->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, (unsigned long)from,
                               long(to));
        FEditor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, (unsigned long)bytes.size(),
                               bytes.constData());
    }

    QsciScintilla* FEditor;
    const TByteMatcher& FMatcher;
    QString FReplacement;
    QByteArray FWith;
};

// Every match inside [from, to) replaced, as one undo step; the number of matches. The new text
// of the block is built from the editor's bytes between the matches and replaces the block as
// one edit: undoing it is one edit as well, however many matches it held.
int TByteRun::ReplaceAll(qsizetype from, qsizetype to, bool caretAtStart) {
    const TByteMatcher::TBytes text = Whole();
    TMatch m = FMatcher.Next(text, from, to);
    if (!m.Found())
        return 0;
    const qsizetype first = m.Start;
    qsizetype copied = first;
    bool changed = false;
    // Written through memcpy at a running end: the buffer is sized for the block as it is and
    // grows only when the replacement is longer than the text it replaces.
    QByteArray result(to - first + 16, Qt::Uninitialized);
    qsizetype used = 0;
    const auto put = [&result, &used](const void* bytes, qsizetype length) {
        if (used + length > result.size())
            result.resize(std::max(2 * result.size(), used + length));
        std::memcpy(result.data() + used, bytes, size_t(length));
        used += length;
    };
    int count = 0;
    while (m.Found()) {
        ++count;
        put(text.Ptr(copied), m.Start - copied);
        changed = changed || QByteArrayView(text.Ptr(m.Start), m.Length) != QByteArrayView(FWith);
        put(FWith.constData(), FWith.size());
        copied = m.End();
        // A plain text never matches empty: no step past a match is needed.
        m = FMatcher.Next(text, m.End(), to);
    }
    result.truncate(used);
    if (changed) {
        FEditor->beginUndoAction();
        {
            const TQuietEdit quiet(FEditor);
            ReplaceBytes(first, copied, result);
        }
        FEditor->endUndoAction();
    }
    const qsizetype caret = caretAtStart ? first : changed ? first + result.size() : copied;
    Select(caret, caret);
    return count;
}

// One run over a text: TCopyRun or TByteRun, whose positions are their own units.
template <class TRun>
int Run(TRun& text, QsciScintilla* editor, TSynSearchOptions options,
        const TReplaceTextEvent& onReplace) {
    const bool backwards = options & ssoBackwards;
    const bool replace = options & ssoReplace;
    const bool replaceAll = options & ssoReplaceAll;
    const bool prompt = options & ssoPrompt;

    // The block: the selection when asked for and there is one, else the whole text.
    qsizetype blockBegin = 0;
    qsizetype blockEnd = text.Size();
    const qsizetype selStart = text.SelectionStart();
    const qsizetype selEnd = text.SelectionEnd();
    if ((options & ssoSelectedOnly) && selStart != selEnd) {
        blockBegin = selStart;
        blockEnd = selEnd;
    }
    qsizetype from = blockBegin;
    qsizetype to = blockEnd;
    if (!(options & ssoEntireScope)) {
        // From the caret; a selection outside the block (the last match found) is passed over,
        // so Find Next and Find Previous move on from it in either direction.
        const bool inBlock = blockBegin == selStart && blockEnd == selEnd;
        const qsizetype start = inBlock ? text.Caret() : backwards ? selStart : selEnd;
        (backwards ? to : from) = qBound(blockBegin, start, blockEnd);
    }

    int count = 0;
    while (from <= to) {
        const auto m = backwards ? text.Previous(from, to) : text.Next(from, to);
        if (!m.Found())
            break;
        ++count;
        if (!replace) {
            if (backwards)
                text.Select(m.End(), m.Start);
            else
                text.Select(m.Start, m.End());
            break;
        }
        TSynReplaceAction action = replaceAll ? raReplaceAll : raReplace;
        const QString with = text.With(m);
        if (prompt) {
            if (backwards)
                text.Select(m.End(), m.Start);
            else
                text.Select(m.Start, m.End());
            const auto [line, column] = text.LineColumn(m.Start);
            action = onReplace ? onReplace(text.Found(m), with, line, column) : raReplace;
        }
        if (action == raCancel)
            break;
        if (action == raReplaceAll) {
            // Everything from this match to the end of the block (the start, backwards).
            count += backwards ? text.ReplaceAll(from, m.End(), true)
                               : text.ReplaceAll(m.Start, to, false);
            --count; // this match was counted above
            break;
        }
        const bool empty = m.Length == 0;
        if (action == raSkip) {
            if (backwards) {
                if (m.Start == 0 && empty)
                    break;
                to = empty ? text.Before(m.Start) : m.Start;
            } else {
                from = empty ? text.After(m.End()) : m.End();
            }
            continue;
        }
        // raReplace
        editor->beginUndoAction();
        const qsizetype length = text.Replace(m, with);
        editor->endUndoAction();
        if (backwards) {
            text.Select(m.Start, m.Start);
            if (m.Start == 0 && empty)
                break;
            to = empty ? text.Before(m.Start) : m.Start;
        } else {
            const qsizetype end = m.Start + length;
            text.Select(end, end);
            to += length - m.Length;
            from = empty ? text.After(end) : end;
        }
        if (!replaceAll)
            break;
    }
    return count;
}

} // namespace

int SearchReplace(QsciScintilla* editor, const QString& search, const QString& replacement,
                  TSynSearchOptions options, bool regex, const TReplaceTextEvent& onReplace) {
    const bool matchCase = options & ssoMatchCase;
    const bool wholeWord = options & ssoWholeWord;
    if (editor && TByteMatcher::Suits(editor, search, regex, matchCase)) {
        const TByteMatcher matcher(search, matchCase, wholeWord);
        TByteRun text(editor, matcher, replacement);
        return Run(text, editor, options, onReplace);
    }
    const TTextMatcher matcher(search, regex, matchCase, wholeWord);
    if (!editor || !matcher.IsValid())
        return 0;
    TCopyRun text(editor, matcher, replacement);
    return Run(text, editor, options, onReplace);
}
