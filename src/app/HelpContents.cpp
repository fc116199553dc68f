/*
 * Builds the help page's HTML from the live menu bar, so the reference always matches the commands
 * that actually exist. Each top-level menu that has actions becomes a heading with an anchor id
 * and a table. AddRows walks that menu's actions recursively and marks nested submenu rows with
 * the "sub" class. Captions lose their accelerator marks and every text is HTML-escaped.
 */
#include "app/HelpContents.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>

namespace {

QString Plain(QString caption) {
    // "&&" is a literal ampersand; a single one marks the accelerator.
    caption.replace(QLatin1String("&&"), QString(QChar(0x1)));
    caption.remove(QLatin1Char('&'));
    caption.replace(QChar(0x1), QLatin1Char('&'));
    return caption;
}

void AddRows(const QMenu& menu, int depth, QString& html) {
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        const QString caption = Plain(action->text()).toHtmlEscaped();
        const QString key = action->shortcut().toString(QKeySequence::NativeText).toHtmlEscaped();
        QString hint = action->statusTip();
        // A status tip that only repeats the command's name leaves the "What it does" cell empty.
        if (hint.isEmpty() || hint == Plain(action->text()))
            hint.clear();
        html += QStringLiteral("<tr><td%1>%2</td><td class=\"key\">%3</td><td>%4</td></tr>\n")
                    .arg(depth > 0 ? QStringLiteral(" class=\"sub\"") : QString(), caption, key,
                         hint.toHtmlEscaped());
        // The submenu's rows come right after its own row, one level deeper.
        if (const QMenu* sub = action->menu())
            AddRows(*sub, depth + 1, html);
    }
}

} // namespace

QString HelpPageAnchor(TMainPage page) {
    return QStringLiteral("page-") +
           MainPageName(page).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

QString MenuReferenceHtml(const QMenuBar& bar) {
    QString html;
    for (const QAction* title : bar.actions()) {
        const QMenu* menu = title->menu();
        // Menus without actions produce no heading or table.
        if (!menu || menu->actions().isEmpty())
            continue;
        const QString name = Plain(title->text());
        // Example: "&Import/Export" gives the anchor "menu-import-export"; each run of characters
        // other than a to z becomes one hyphen.
        html += QStringLiteral("<h3 id=\"menu-%1\">%2</h3>\n")
                    .arg(name.toLower().replace(QRegularExpression(QStringLiteral("[^a-z]+")),
                                                QStringLiteral("-")),
                         name.toHtmlEscaped());
        html += QStringLiteral("<table>\n<tr><th>Command</th><th>Shortcut</th><th>What it does"
                               "</th></tr>\n");
        AddRows(*menu, 0, html);
        html += QStringLiteral("</table>\n");
    }
    return html;
}

QString HelpPageHtml(const QString& pageTemplate, const QMenuBar& bar) {
    QString page = pageTemplate;
    // Every occurrence of the marker is replaced; a template without it is returned as it is.
    page.replace(QLatin1String("@MENUS@"), MenuReferenceHtml(bar));
    return page;
}
