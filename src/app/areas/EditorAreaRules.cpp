/*
 * Maps each of the four Help-menu link commands to a fixed address string, and every other command
 * to null.
 */
#include "app/areas/EditorAreaRules.h"

const char* LinkAddress(TActionId id) {
    switch (id) {
    case acKestraneOnline:
        return "https://tavrel.org/";
    case acSQLiteOnline:
        return "https://www.sqlite.org/";
    case acSQLiteOnlineHelp:
        return "https://www.sqlite.org/docs.html";
    case acSendFeedback:
        return "mailto:support@tavrel.org?subject=Tavrel%20feedback";
    default:
        return nullptr;
    }
}
