#pragma once

// The options dialog's "Look and Feel" page: the look and the skin, each a group of radio
// items. A click previews the choice; closing without OK puts the old one back.

#include <QString>
#include <QStringList>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

enum TLookAndFeelOption { lfoFlat, lfoOffice11, lfoStandard, lfoUltraFlat, lfoNative };

// Applies a look and skin to the window: the page's previews, and the old choice when the
// dialog is cancelled. By default nothing is previewed.
class ILookAndFeelPreview {
public:
    virtual void ApplyLookAndFeel(int option, const QString& skin) {
        Q_UNUSED(option)
        Q_UNUSED(skin)
    }

protected:
    ~ILookAndFeelPreview() = default;
};

class TOptionsLookAndFeelPage : public QWidget {
public:
    explicit TOptionsLookAndFeelPage(QWidget* parent = nullptr);

    // The choice: as loaded before showing, as checked after Accept.
    int FLookAndFeelOption = lfoNative;
    QString FSkinName;
    // The program's skins (the desktop's styles).
    QStringList FSkins;
    // Where a click previews its choice.
    void SetPreview(ILookAndFeelPreview& preview) { FPreview = &preview; }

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
    ILookAndFeelPreview* FPreview;
};
