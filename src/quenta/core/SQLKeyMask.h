#pragma once

// Database keys typed into SQL never reach the SQL history or the SQL log: the key of
// ATTACH ... KEY and of the key pragmas is replaced by the parameter ":key".

#include <QString>

// The text with every key literal of "ATTACH ... KEY <key>" and of "PRAGMA [db.]key = <key>",
// "PRAGMA key(<key>)" (rekey and the hex and text forms alike) replaced by ":key". Running the
// result again asks for the key (ATTACH) or fails (PRAGMA) instead of using a wrong one.
QString HideSQLKeys(const QString& sql);
