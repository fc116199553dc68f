#pragma once

// Scanning of SQL texts as the design pages read them: quoted texts and comments skipped, and
// the column list of a CREATE VIEW statement.

#include <QString>

// Whether a quoted text ('...', "...", `...`, [...]) or a comment (-- or /*) starts at i of an SQL
// text, and the index just after the one that does.
bool StartsQuoted(const QString& text, qsizetype i);
qsizetype SkipQuoted(const QString& text, qsizetype i);

// The column list a CREATE VIEW statement gives between the view's name and AS ("(a, b)"),
// as written; empty when it has none.
QString ViewColumnList(const QString& createView);
