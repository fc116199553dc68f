#include "platform/widgets/StyleIcons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

// An icon is made the first time one of its copies is measured or painted, once for all
// copies; until then it is not taken as empty, and made it shows what the maker gives.
TEST(LazyIcon, IsMadeOnceWhenFirstPaintedAndSharedByCopies) {
    int makes = 0;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    const QIcon icon = LazyIcon([&] {
        ++makes;
        return QIcon(red);
    });
    const QIcon copy = icon;
    QToolButton button;
    button.setIcon(copy);
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(makes, 0);

    const QImage shown = copy.pixmap(QSize(16, 16)).toImage();
    EXPECT_EQ(makes, 1);
    EXPECT_EQ(shown.pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(icon.actualSize(QSize(32, 32)), QSize(16, 16));
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
    EXPECT_EQ(makes, 1);
}

// An empty result is empty once made.
TEST(LazyIcon, AnEmptyMakerGivesANullIconOnceMade) {
    const QIcon icon = LazyIcon([] { return QIcon(); });
    EXPECT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.pixmap(QSize(16, 16)).isNull());
    EXPECT_TRUE(icon.isNull());
}

// A standard icon shows the style's own picture, and asking for one twice gives the same
// icon: it is read from the style's files once.
TEST(LazyStandardIcon, ShowsTheStylesPictureReadOnce) {
    const QStyle* style = QApplication::style();
    const int before = LazyIconsMade();
    const QIcon first = LazyStandardIcon(QStyle::SP_DialogSaveButton, style);
    const QIcon second = LazyStandardIcon(QStyle::SP_DialogSaveButton, style);
    EXPECT_EQ(first.cacheKey(), second.cacheKey());
    EXPECT_EQ(LazyIconsMade(), before);

    const QImage ours = second.pixmap(QSize(16, 16)).toImage();
    const QImage theirs = style->standardIcon(QStyle::SP_DialogSaveButton).pixmap(16, 16).toImage();
    EXPECT_EQ(LazyIconsMade(), before + 1);
    EXPECT_EQ(ours, theirs);
    first.pixmap(QSize(32, 32));
    EXPECT_EQ(LazyIconsMade(), before + 1);
}

// A theme icon is looked up only when first painted: the theme's picture when it has one, the
// style's standard icon when it has none.
TEST(LazyThemeIcon, IsLookedUpWhenFirstPaintedWithTheStandardIconAsFallback) {
    QTemporaryDir themes;
    ASSERT_TRUE(themes.isValid());
    const QDir theme(themes.filePath(QStringLiteral("lazytheme")));
    ASSERT_TRUE(theme.mkpath(QStringLiteral("16x16")));
    QFile index(theme.filePath(QStringLiteral("index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=lazytheme\nDirectories=16x16\n\n[16x16]\nSize=16\n"
                "Type=Fixed\n");
    index.close();
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(theme.filePath(QStringLiteral("16x16/lazy-red.png"))));
    const QStringList paths = QIcon::themeSearchPaths();
    const QString name = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("lazytheme"));

    const int before = LazyIconsMade();
    const QIcon found = LazyThemeIcon(QStringLiteral("lazy-red"), QStyle::SP_DialogSaveButton);
    const QIcon missing = LazyThemeIcon(QStringLiteral("lazy-none"), QStyle::SP_DialogSaveButton);
    EXPECT_EQ(LazyIconsMade(), before);
    EXPECT_EQ(found.pixmap(QSize(16, 16)).toImage().pixel(8, 8), QColor(Qt::red).rgb());
    EXPECT_EQ(
        missing.pixmap(QSize(16, 16)).toImage(),
        QApplication::style()->standardIcon(QStyle::SP_DialogSaveButton).pixmap(16, 16).toImage());
    EXPECT_GT(LazyIconsMade(), before);

    QIcon::setThemeName(name);
    QIcon::setThemeSearchPaths(paths);
}
