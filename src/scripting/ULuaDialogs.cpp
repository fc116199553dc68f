/*
 * Gives Lua scripts global dialog functions that read their string arguments as UTF-8, ask the
 * host's prompter, and push the answer back as Lua values. Each function runs inside LuaGuard, so
 * a C++ exception from the prompter reaches the script as a Lua error. A wrong argument count
 * makes a function return nothing rather than raise, while an argument that is neither string nor
 * number raises through luaL_checklstring. The open and save dialogs share one body, which turns
 * the script's filter form into Qt's before asking.
 */
#include "scripting/ULuaDialogs.h"

#include "scripting/ULuaScript.h"

#include <lauxlib.h>

#include <QStringList>

namespace {

QString ArgText(lua_State* L, int index) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, index, &length);
    // The explicit length keeps any zero bytes inside the Lua string.
    return QString::fromUtf8(text, qsizetype(length));
}

void PushText(lua_State* L, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    lua_pushlstring(L, utf8.constData(), size_t(utf8.size()));
}

int ShowMessage(lua_State* L) {
    return TLuaScript::LuaGuard(L, [L] {
        // Any other argument count is ignored without an error.
        if (lua_gettop(L) == 1)
            TLuaScript::Host(L).Prompter().ShowMessage(ArgText(L, 1));
        return 0;
    });
}

int InputBox(lua_State* L) {
    return TLuaScript::LuaGuard(L, [L] {
        if (lua_gettop(L) != 3)
            return 0;
        const QString defaultValue = ArgText(L, 3);
        QString value = defaultValue;
        // A cancelled prompt yields the default, so the script always gets one string back.
        if (!TLuaScript::Host(L).Prompter().InputText(ArgText(L, 1), ArgText(L, 2), value))
            value = defaultValue;
        PushText(L, value);
        return 1;
    });
}

int InputQuery(lua_State* L) {
    return TLuaScript::LuaGuard(L, [L] {
        if (lua_gettop(L) != 3)
            return 0;
        QString value = ArgText(L, 3);
        // Cancel gives false alone; acceptance gives true and the edited text.
        if (!TLuaScript::Host(L).Prompter().InputText(ArgText(L, 1), ArgText(L, 2), value)) {
            lua_pushboolean(L, 0);
            return 1;
        }
        lua_pushboolean(L, 1);
        PushText(L, value);
        return 2;
    });
}

// filename, defaultext, filter, initialdir, title: false, or true and the chosen name.
int FileDialog(lua_State* L, bool save) {
    return TLuaScript::LuaGuard(L, [L, save] {
        if (lua_gettop(L) != 5)
            return 0;
        TFileDialogOptions options;
        options.FileName = ArgText(L, 1);
        options.DefaultSuffix = ArgText(L, 2);
        // A leading dot is dropped, so ".txt" becomes "txt".
        if (options.DefaultSuffix.startsWith(QLatin1Char('.')))
            options.DefaultSuffix.remove(0, 1);
        options.Filter = LuaFilterToQt(ArgText(L, 3));
        options.Directory = ArgText(L, 4);
        options.Caption = ArgText(L, 5);
        IPrompter& prompter = TLuaScript::Host(L).Prompter();
        const QString chosen =
            save ? prompter.SaveFileName(options) : prompter.OpenFileName(options);
        // An empty name is taken as a cancelled dialog.
        if (chosen.isEmpty()) {
            lua_pushboolean(L, 0);
            return 1;
        }
        lua_pushboolean(L, 1);
        PushText(L, chosen);
        return 2;
    });
}

int OpenDialog(lua_State* L) {
    return FileDialog(L, false);
}

int SaveDialog(lua_State* L) {
    return FileDialog(L, true);
}

} // namespace

QString LuaFilterToQt(const QString& Filter) {
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList filters;
    // Text and mask come in pairs; a trailing text without a mask, as "extra" in "A|*.a|extra", is
    // dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList masks;
        // Empty masks between semicolons are skipped, and "*.*" becomes Qt's "*".
        for (const QString& mask : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            masks << (mask.trimmed() == QLatin1String("*.*") ? QStringLiteral("*")
                                                             : mask.trimmed());
        filters << parts.at(i).trimmed() + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

void OpenLuaDialogs(lua_State* L) {
    const luaL_Reg functions[] = {{"showmessage", &ShowMessage},
                                  {"inputbox", &InputBox},
                                  {"inputquery", &InputQuery},
                                  {"opendialog", &OpenDialog},
                                  {"savedialog", &SaveDialog}};
    // Each entry becomes a global, replacing any existing global of the same name.
    for (const luaL_Reg& function : functions) {
        lua_pushcfunction(L, function.func);
        lua_setglobal(L, function.name);
    }
}
