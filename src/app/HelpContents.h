#pragma once

// The help page: its section of each page of the window, and the reference of the menus made
// from the window's own menu bar (every menu, command, shortcut and hint, grouped as the menus
// are).

#include "app/MainActionRules.h"

#include <QString>

class QMenuBar;

// The anchor of the page's section in the help page ("page-sql-builder").
QString HelpPageAnchor(TMainPage page);
// The menus of the bar as HTML tables, one per menu, in the bar's order.
QString MenuReferenceHtml(const QMenuBar& bar);
// The help page's template with the marker "@MENUS@" replaced by the menus' reference.
QString HelpPageHtml(const QString& pageTemplate, const QMenuBar& bar);
