#pragma once

// The image editor window of a field's value (TfrmImageView): the picture fitted into the
// window, Load, Save, Copy, Paste, Clear, OK and Cancel; one picture file dropped on a
// writable window is loaded. A picture keeps the bytes it was read from, so saving or storing
// an unchanged picture writes exactly those bytes.

#include "imagetools/UImageTools.h"
#include "workbench/widgets/FValueView.h"

// The picture control: the picture scaled to fit, proportions kept, centred.
class TImageControl : public QWidget {
public:
    explicit TImageControl(TPicture& picture, QWidget* parent = nullptr);
    std::function<void()> OnDoubleClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TPicture& FPicture;
};

class TfrmImageView : public TfrmValueView {
    Q_OBJECT
public:
    TfrmImageView(IPrompter& prompter, QWidget* parent = nullptr);

    // Creates, runs and frees the window for the field (nothing for a null field).
    static void EditImage(TField* field, bool readOnly, IPrompter& prompter);

    // Stores the picture (or NULL without one) when it was changed (OK does this).
    void ApplyToField() override;
    bool Modified() const { return FModified; }
    const TPicture& Picture() const { return FPicture; }

    // The client size that shows a picture at a whole fraction of its size, within 70 % of
    // the screen: s = min(0.7 screen width / width, 0.7 screen height / height, 1); height
    // = picture height div round(1 / s) (at least minClientHeight), width in proportion plus
    // the right panel. 600 x 400 without a picture.
    static QSize OptimizedClientSize(QSize picture, QSize screen, int minClientHeight,
                                     int rightPanelWidth);
    // min(panel width x 100 div picture width, panel height x 100 div picture height).
    static int ZoomPercent(QSize panel, QSize picture);
    // Sizes the window to the picture.
    void Optimize();
    void UpdateCaption();

    QPushButton* btnCopy;
    QPushButton* btnPaste;
    QWidget* pnlImage;
    TImageControl* imgView;

    void btnLoadClick() override;
    void btnSaveClick() override;
    void btnCopyClick();
    void btnPasteClick();
    void btnClearClick() override;
    // Loads a picture file; a file that is no picture raises and changes nothing.
    void LoadFile(const QString& fileName) override;

protected:
    void ShowValue() override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PictureChanged();

    TPicture FPicture;
    QString FTitle;
    bool FModified = false;
    int FMinClientHeight = 0;
};
