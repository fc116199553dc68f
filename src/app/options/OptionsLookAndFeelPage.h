#pragma once

// The options dialog's "Look and Feel" page: the look and the skin, each a group of radio
// items. A click previews the choice; closing without OK puts the old one back.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

enum TLookAndFeelOption { lfoFlat, lfoOffice11, lfoStandard, lfoUltraFlat, lfoNative };

class TOptionsLookAndFeelPage : public QWidget {
public:
    explicit TOptionsLookAndFeelPage(QWidget* parent = nullptr);

    // The choice: as loaded before showing, as checked after Accept.
    int FLookAndFeelOption = lfoNative;
    QString FSkinName;
    // The program's skins (the desktop's styles).
    QStringList FSkins;
    // Applies a look and skin: the previews, and the old choice when the dialog is cancelled.
    std::function<void(int option, const QString& skin)> FOnApplyLookAndFeel;

    // Keeps the loaded choice to go back to and lists the looks and skins.
    void Fill();
    // The tree's choice.
    void ReadChoice(int& option, QString& skin) const;
    void Accept();
    // Cancelled: the old choice again, if a click previewed another.
    void Revert();

    QTreeWidget* tvLookAndFeel;

private:
    void Clicked(QTreeWidgetItem* item);

    int FOldLookAndFeelOption = lfoNative;
    QString FOldSkinName;
    bool FPreviewed = false;
};
