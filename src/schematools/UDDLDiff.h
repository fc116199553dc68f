#pragma once

// The rules of the schema compare: splitting DDL text into lines, the normal form lines are
// compared in, the line difference with modified lines paired up, its counts, and moving
// between changes. No widgets: the compare window shows what these compute.

#include <QString>
#include <QStringList>

#include <vector>

enum class TDiffKind { Unchanged, Modified, Added, Deleted };

// One row of the compare: the 0-based line of each side, -1 for the side that has none.
struct TDiffRecord {
    TDiffKind Kind = TDiffKind::Unchanged;
    int Left = -1;
    int Right = -1;
    bool operator==(const TDiffRecord&) const = default;
};

struct TDiffCounts {
    int Matches = 0;
    int Modified = 0;
    int Added = 0;
    int Deleted = 0;
    bool operator==(const TDiffCounts&) const = default;
};

// Lines split at CR LF, CR or LF; a final line break ends the last line rather than starting
// an empty one.
QStringList SplitDDLLines(const QString& text);

// The form a line is compared in: with ignoreBlanks without blanks and tabs, with ignoreCase
// in the locale's lower case. Lines compare by their whole text, so lines that differ only in
// non-Latin letters never count as equal.
QString HashLine(const QString& line, bool ignoreCase, bool ignoreBlanks);

// The object each line of DDL text belongs to: the name its CREATE statement creates, folded
// for comparison (ASCII letters in lower case). The empty line after a statement belongs to that
// statement; lines before the first statement belong to none ("").
QStringList DDLLineObjects(const QStringList& lines);

// The difference of two lists of already normalised lines, in order. Within a run of changes
// between two matching lines, a deleted and an added line of the same object (by the lists of
// DDLLineObjects; empty lists put every line in one object) pair up, in order, as one modified
// line, whichever of the two the engine reported first.
std::vector<TDiffRecord> CompareLines(const QStringList& left, const QStringList& right,
                                      const QStringList& leftObjects = {},
                                      const QStringList& rightObjects = {});

// The pairing alone, over a difference of unchanged, added and deleted rows.
std::vector<TDiffRecord> PairModified(const std::vector<TDiffRecord>& records,
                                      const QStringList& leftObjects = {},
                                      const QStringList& rightObjects = {});

TDiffCounts CountDiff(const std::vector<TDiffRecord>& records);

// The row "Next Changes" moves to from the focused row (-1: none): past the rows of the focused
// row's kind to the first changed row, else the last row. The row stays on the last row.
int NextChange(const std::vector<TDiffKind>& kinds, int focused);
// The row "Previous Changes" moves to: back past the rows of the focused row's kind to the
// nearest changed row, else row 0.
int PreviousChange(const std::vector<TDiffKind>& kinds, int focused);
