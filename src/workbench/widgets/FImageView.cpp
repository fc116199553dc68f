#include "workbench/widgets/FImageView.h"

#include "platform/db/DBCommon.h"
#include "platform/db/DataSet.h"
#include "platform/db/Exceptions.h"
#include "workbench/Prompter.h"
#include "workbench/widgets/UCellEditors.h"
#include "workbench/widgets/UFormPlacement.h"
#include "workbench/widgets/UXGuide.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMargins>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <cmath>

// --- TImageControl ---

TImageControl::TImageControl(TPicture& picture, QWidget* parent)
    : QWidget(parent), FPicture(picture) {}

void TImageControl::paintEvent(QPaintEvent*) {
    if (FPicture.IsEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fitted = FPicture.Image().size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted);
    painter.drawImage(target, FPicture.Image());
}

void TImageControl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (OnDoubleClick)
        OnDoubleClick();
    QWidget::mouseDoubleClickEvent(event);
}

// --- TfrmImageView ---

namespace {

struct TSaveFormat {
    TImageFormat format;
    const char* filter;
    const char* extension;
};
const TSaveFormat SaveFormats[] = {
    {ifJPEG, "JPEG files (*.JPG *.jpg)", ".jpg"}, {ifPNG, "PNG files (*.PNG *.png)", ".png"},
    {ifGIF, "GIF files (*.GIF *.gif)", ".gif"},   {ifBMP, "Bitmap files (*.BMP *.bmp)", ".bmp"},
    {ifICO, "ICO files (*.ICO *.ico)", ".ico"},
};

} // namespace

TfrmImageView::TfrmImageView(IPrompter& prompter, QWidget* parent)
    : TfrmValueView(prompter, parent) {
    setObjectName(QStringLiteral("frmImageView"));
    pnlImage = new QWidget(this);
    imgView = new TImageControl(FPicture, pnlImage);
    auto* imageLayout = new QHBoxLayout(pnlImage);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    imageLayout->addWidget(imgView);
    StartButtons();
    btnCopy = AddButton("Copy");
    btnPaste = AddButton("Paste");
    AddClearButton();
    EndButtons(TFreeRoom::BelowCancel);
    PlaceBesideButtons(this, pnlImage, pnlRight);

    connect(btnCopy, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnCopyClick(); }); });
    connect(btnPaste, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnPasteClick(); }); });
    imgView->OnDoubleClick = [this] { setWindowState(windowState() ^ Qt::WindowMaximized); };
    FPicture.OnChange = [this] { PictureChanged(); };
    AcceptDroppedFiles(this);
    ddFile->Accepts = [](const QString& fileName) { return IsSupportedImage(fileName); };
}

void TfrmImageView::EditImage(TField* field, bool readOnly, IPrompter& prompter) {
    EditInWindow<TfrmImageView>(field, readOnly, prompter);
}

void TfrmImageView::ShowValue() {
    FTitle = FField->FieldName();
    RequireFullData(FField);
    LoadImageFromBlobField(FPicture, FField);
    FModified = false;
    btnPaste->setEnabled(!FReadOnly);
    UpdateCaption();
}

QSize TfrmImageView::OptimizedClientSize(QSize picture, QSize screen, int minClientHeight,
                                         int rightPanelWidth) {
    if (picture.width() <= 0 || picture.height() <= 0)
        return {600, 400};
    const double s = std::min(
        {0.7 * screen.width() / picture.width(), 0.7 * screen.height() / picture.height(), 1.0});
    // Halves to even, as the default rounding mode does.
    const int divisor = std::max(1, int(std::nearbyint(1.0 / s)));
    const int height = std::max(picture.height() / divisor, minClientHeight);
    const int width = int(qint64(picture.width()) * height / picture.height()) + rightPanelWidth;
    return {width, height};
}

int TfrmImageView::ZoomPercent(QSize panel, QSize picture) {
    if (picture.width() <= 0 || picture.height() <= 0)
        return 0;
    return int(std::min(qint64(panel.width()) * 100 / picture.width(),
                        qint64(panel.height()) * 100 / picture.height()));
}

void TfrmImageView::Optimize() {
    const QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize(1920, 1080);
    const QSize picture = FPicture.IsEmpty() ? QSize() : FPicture.Image().size();
    resize(
        OptimizedClientSize(picture, screenSize, FMinClientHeight, pnlRight->sizeHint().width()));
}

void TfrmImageView::UpdateCaption() {
    if (FPicture.IsEmpty()) {
        setWindowTitle(FTitle);
        return;
    }
    setWindowTitle(QStringLiteral("Image Editor: %1 (%2%)")
                       .arg(FTitle)
                       .arg(ZoomPercent(pnlImage->size(), FPicture.Image().size())));
}

void TfrmImageView::PictureChanged() {
    imgView->update();
    UpdateCaption();
}

void TfrmImageView::showEvent(QShowEvent* event) {
    const TDialogMetrics m = TDialogMetrics::Current();
    SizeButtons(m,
                QMargins(m.SpacingUnrelatedControlsHorz(), m.SpacingDialogBoxMarginVert(), 0, 0));
    FMinClientHeight = m.SpacingDialogBoxMarginVert() + pnlRight->sizeHint().height();
    setMinimumHeight(FMinClientHeight);
    Optimize();
    QDialog::showEvent(event);
}

void TfrmImageView::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    UpdateCaption();
}

void TfrmImageView::btnLoadClick() {
    TFileDialogOptions options;
    options.Filter = QStringLiteral("Image files (*.BMP, *.JPG, *.JPEG, *.PNG, *.ICO, *.GIF) "
                                    "(*.BMP *.JPG *.JPEG *.PNG *.ICO *.GIF "
                                    "*.bmp *.jpg *.jpeg *.png *.ico *.gif)");
    const QString fileName = FPrompter.OpenFileName(options);
    if (!fileName.isEmpty())
        LoadFile(fileName);
}

void TfrmImageView::LoadFile(const QString& fileName) {
    if (FReadOnly)
        return;
    QByteArray bytes = ReadValueFile(fileName);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TPicture loaded;
    LoadPictureFromStream(loaded, buffer);
    if (loaded.IsEmpty())
        throw Exception(
            QStringLiteral("File \"%1\" does not hold a picture that can be shown").arg(fileName));
    FPicture.AssignEncoded(loaded.Image(), loaded.Format(), loaded.Data());
    FModified = true;
    Optimize();
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmImageView::btnSaveClick() {
    const TImageFormat format = FPicture.Format();
    const TSaveFormat* chosen = nullptr;
    for (const TSaveFormat& f : SaveFormats)
        if (f.format == format)
            chosen = &f;
    if (chosen == nullptr)
        return;
    TFileDialogOptions options;
    options.Filter = QString::fromLatin1(chosen->filter);
    options.OverwritePrompt = true;
    QString fileName = FPrompter.SaveFileName(options);
    if (fileName.isEmpty())
        return;
    const QString extension = QString::fromLatin1(chosen->extension);
    if (!fileName.endsWith(extension, Qt::CaseInsensitive))
        fileName += extension;
    WriteValueFile(fileName, FPicture.Data());
}

void TfrmImageView::btnCopyClick() {
    if (!FPicture.IsEmpty())
        QApplication::clipboard()->setImage(FPicture.Image());
}

void TfrmImageView::btnPasteClick() {
    if (FReadOnly)
        return;
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    const QImage image =
        mime && mime->hasImage() ? qvariant_cast<QImage>(mime->imageData()) : QImage();
    if (image.isNull())
        throw Exception(QStringLiteral("The clipboard holds no picture"));
    FPicture.Assign(image);
    FModified = true;
    Optimize();
}

void TfrmImageView::btnClearClick() {
    if (FReadOnly)
        return;
    FPicture.Clear();
    FModified = true;
}

void TfrmImageView::ApplyToField() {
    if (FReadOnly || !FModified)
        return;
    EditFieldDataSet(FField);
    if (FPicture.IsEmpty())
        FField->Clear();
    else
        SaveImageToBlobField(FPicture, FField);
}
