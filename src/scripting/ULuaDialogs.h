#pragma once

// The dialog functions of the Lua host: showmessage, inputbox, inputquery, opendialog and
// savedialog, asked through the host's prompter.

#include <QString>

struct lua_State;

// Registers the dialog functions as globals of L.
void OpenLuaDialogs(lua_State* L);

// A filter in the "text|mask|text|mask" form ("Text files|*.txt;*.log|All|*.*") as a Qt
// filter ("Text files (*.txt *.log);;All (*)").
QString LuaFilterToQt(const QString& Filter);
