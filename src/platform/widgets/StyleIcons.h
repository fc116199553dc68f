#pragma once

// Icons made when first painted. A style reads each standard icon from several image files at
// once and a drawn icon paints several sizes, so a window that shows a few of many commands'
// icons pays only for those it paints.

#include <QIcon>
#include <QStyle>

#include <functional>

// An icon whose pictures `make` gives the first time any copy of it is painted or measured.
QIcon LazyIcon(std::function<QIcon()> make);

// The standard icon of `style` (the application's style when null). One icon per style and
// picture is made for the whole program; copies share it.
QIcon LazyStandardIcon(QStyle::StandardPixmap which, const QStyle* style = nullptr);

// The icon theme's icon `name`, else the standard icon `fallback` of `style`, looked up when
// first painted or measured: finding a theme's icon reads the themes' index files first.
QIcon LazyThemeIcon(const QString& name, QStyle::StandardPixmap fallback,
                    const QStyle* style = nullptr);

// How many lazy icons have made their pictures so far.
int LazyIconsMade();
