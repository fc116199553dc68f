#pragma once

// Reads an HTML report back with QXmlStreamReader, as the XML it must be: the document's
// title, and per page division (or the body, without divisions) the paragraph above the table
// and the table's cells as text, with their attributes and pictures. Catches the JavaScript
// a browser would run, too.

#include <QDesktopServices>
#include <QFile>
#include <QObject>
#include <QUrl>
#include <QXmlStreamReader>

#include <vector>

namespace reporttest {

struct TCell {
    QString Text; // the cell's text; a <br /> reads as "\n"
    QString Align;
    QString BgColor;
    QString Picture; // the src of a picture in the cell
    bool Header = false;
};

struct TPage {
    QString Title;                        // the paragraph above the table
    std::vector<std::vector<TCell>> Rows; // the header row first
};

struct TReport {
    bool WellFormed = false;
    QString Error;
    QString DocumentTitle;
    QString Namespace; // the html element's
    bool HasDivisions = false;
    std::vector<TPage> Pages;
    int Scripts = 0; // <script> elements
    int Elements = 0;
};

inline TReport ReadReport(const QString& fileName) {
    TReport report;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        report.Error = file.errorString();
        return report;
    }
    QXmlStreamReader xml(&file);
    TPage* page = nullptr;
    TCell* cell = nullptr;
    bool inTitle = false, inParagraph = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++report.Elements;
            const QString name = xml.name().toString();
            const QXmlStreamAttributes attributes = xml.attributes();
            if (name == QLatin1String("html"))
                report.Namespace = xml.namespaceUri().toString();
            else if (name == QLatin1String("script"))
                ++report.Scripts;
            else if (name == QLatin1String("title"))
                inTitle = true;
            else if (name == QLatin1String("div")) {
                report.HasDivisions = true;
                report.Pages.emplace_back();
                page = &report.Pages.back();
            } else if (name == QLatin1String("p") || name == QLatin1String("table")) {
                // Without divisions the body is one page.
                if (!page) {
                    report.Pages.emplace_back();
                    page = &report.Pages.back();
                }
                inParagraph = name == QLatin1String("p");
            } else if (name == QLatin1String("tr") && page) {
                page->Rows.emplace_back();
            } else if ((name == QLatin1String("td") || name == QLatin1String("th")) && page &&
                       !page->Rows.empty()) {
                page->Rows.back().emplace_back();
                cell = &page->Rows.back().back();
                cell->Header = name == QLatin1String("th");
                cell->Align = attributes.value(QLatin1String("align")).toString();
                cell->BgColor = attributes.value(QLatin1String("bgcolor")).toString();
            } else if (name == QLatin1String("img") && cell) {
                cell->Picture = attributes.value(QLatin1String("src")).toString();
            } else if (name == QLatin1String("br")) {
                if (cell)
                    cell->Text += QLatin1Char('\n');
                else if (inParagraph && page)
                    page->Title += QLatin1Char('\n');
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QString name = xml.name().toString();
            if (name == QLatin1String("td") || name == QLatin1String("th"))
                cell = nullptr;
            else if (name == QLatin1String("title"))
                inTitle = false;
            else if (name == QLatin1String("p"))
                inParagraph = false;
            else if (name == QLatin1String("div"))
                page = nullptr;
        } else if (token == QXmlStreamReader::Characters) {
            if (inTitle)
                report.DocumentTitle += xml.text();
            else if (cell)
                cell->Text += xml.text();
            else if (inParagraph && page)
                page->Title += xml.text();
        }
    }
    report.WellFormed = !xml.hasError();
    if (xml.hasError())
        report.Error = xml.errorString();
    return report;
}

// Records the URLs the program asks the desktop to open, instead of opening them.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    explicit TUrlCatcher(const QString& scheme = QStringLiteral("file")) : FScheme(scheme) {
        QDesktopServices::setUrlHandler(FScheme, this, "Open");
    }
    ~TUrlCatcher() override { QDesktopServices::unsetUrlHandler(FScheme); }
    QList<QUrl> Opened;

public Q_SLOTS:
    void Open(const QUrl& url) { Opened << url; }

private:
    QString FScheme;
};

} // namespace reporttest
