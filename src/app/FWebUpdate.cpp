/*
 * Runs a two-stage download from the update dialog. First the setup archive is streamed into a
 * uniquely named part file in the download folder, and each written chunk is fed to a SHA-256
 * hash. Then a small digest file is read into memory. The archive is renamed to a free final name
 * only when its hex hash equals the parsed digest. FDownloading makes the Download button act as
 * Cancel and blocks closing the dialog, FAborting tells a user abort apart from a failure, and
 * Done() returns every piece of download state to idle.
 */
#include "app/FWebUpdate.h"

#include "app/UWebUpdate.h"
#include "workbench/Prompter.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryFile>
#include <QVBoxLayout>

namespace {

// Labels show their text as plain text, so a version or address taken from elsewhere is never read
// as rich text; the user can still select and copy it.
QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Shared by the constructor and Done(), so the button gets back the same caption after a download
// ends.
const QString DownloadCaption = QStringLiteral("Download");

// The desktop's own view of folders.
class TDesktopFolderView final : public IFolderView {};
// IFolderView's destructor is protected, so it cannot be made on its own; this empty derived class
// exists so that one static instance can serve as the default view.
TDesktopFolderView DesktopFolderView;

} // namespace

void IFolderView::ShowFolder(const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// The dialog keeps references to the network manager and the prompter, so both must outlive it.
TfrmWebUpdate::TfrmWebUpdate(QNetworkAccessManager& manager, IPrompter& prompter,
                             const QString& serverBase, const QString& installed,
                             const QString& offered, const QString& email,
                             const QString& downloadFolder, QWidget* parent)
    : QDialog(parent), FManager(manager), FPrompter(prompter), FDownloadFolder(downloadFolder),
      FFolderView(&DesktopFolderView) {
    setObjectName(QStringLiteral("frmWebUpdate"));
    setWindowTitle(QStringLiteral("Check for update"));
    // Both URLs are built once, from the same server base, so the digest is always fetched from
    // beside the archive it checks.
    FUpdateURL = UpdateFileURL(serverBase, QLatin1String(SetupFileName));
    FDigestURL = UpdateFileURL(serverBase, QLatin1String(SetupDigestFileName));

    auto* group = new QGroupBox(QStringLiteral("New version available:"), this);
    auto* form = new QFormLayout(group);
    lblProductName = PlainLabel(QLatin1String(UpdateProductName), group);
    lblInstalledVersion = PlainLabel(installed, group);
    lblWebsiteVersion = PlainLabel(offered, group);
    lblEmail = PlainLabel(email, group);
    form->addRow(QStringLiteral("Product name:"), lblProductName);
    form->addRow(QStringLiteral("Installed version:"), lblInstalledVersion);
    form->addRow(QStringLiteral("Version on the website:"), lblWebsiteVersion);
    form->addRow(QStringLiteral("e-mail:"), lblEmail);

    lblFile = PlainLabel(QString(), this);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->setWordWrap(true);
    pbDownload = new QProgressBar(this);
    pbDownload->setObjectName(QStringLiteral("pbDownload"));
    // Range 0..1 at value 0 is the idle, empty bar; Done() restores exactly this.
    pbDownload->setRange(0, 1);
    pbDownload->setValue(0);
    pbDownload->setTextVisible(false);
    btnDownload = new QPushButton(DownloadCaption, this);
    btnDownload->setObjectName(QStringLiteral("btnDownload"));
    // Not auto-default, so Enter in the dialog does not start a download.
    btnDownload->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(btnDownload, QDialogButtonBox::ActionRole);
    connect(btnDownload, &QPushButton::clicked, this, [this] { btnDownloadClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(lblFile);
    layout->addWidget(pbDownload);
    layout->addWidget(buttons);
    // About 60 average characters wide, so the long "Downloaded to" path wraps rather than
    // squeezing the labels.
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);
}

TfrmWebUpdate::~TfrmWebUpdate() {
    // The download is parented to the dialog, but an active one is deleted here first, while the
    // dialog's members it signals into still exist.
    delete FDownload.data();
}

void TfrmWebUpdate::reject() {
    // Escape stops a running download; the dialog stays until it has ended.
    if (FDownloading) {
        // This sets FAborting and aborts; reject() is called again once Finished has reset
        // FDownloading.
        btnDownloadClick();
        return;
    }
    QDialog::reject();
}

void TfrmWebUpdate::closeEvent(QCloseEvent* event) {
    if (FDownloading) {
        // Ignored rather than aborted: the window's close button never cancels a download, Escape
        // or Cancel does.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmWebUpdate::btnDownloadClick() {
    if (FDownloading) {
        // Read when Finished arrives, to show "Download aborted." instead of an error; this covers
        // the digest stage too, because FDownload then points at the digest download.
        FAborting = true;
        if (FDownload)
            FDownload->Abort();
        return;
    }
    if (!QDir().mkpath(FDownloadFolder)) {
        FPrompter.MessageDlg(QStringLiteral("Cannot create folder \"%1\".").arg(FDownloadFolder),
                             mtError, mbOK);
        return;
    }
    // A file of its own beside the final name: nothing there is replaced, and an aborted or
    // refused download leaves nothing behind.
    FPartFile = std::make_unique<QTemporaryFile>(
        QDir(FDownloadFolder)
            .filePath(QLatin1String(SetupFileName) + QStringLiteral(".XXXXXX.part")));
    // QTemporaryFile replaces XXXXXX with unique characters, so two dialogs or an old leftover
    // never collide.
    if (!FPartFile->open()) {
        FPrompter.MessageDlg(QStringLiteral("Cannot create file \"%1\": %2")
                                 .arg(FPartFile->fileTemplate(), FPartFile->errorString()),
                             mtError, mbOK);
        FPartFile.reset();
        return;
    }
    // A fresh hash per attempt, so bytes from an aborted run never count toward the next digest
    // check.
    FHash = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
    FFileName.clear();
    FDownloading = true;
    FAborting = false;
    btnDownload->setText(QStringLiteral("Cancel"));
    lblFile->setText(QStringLiteral("Downloading file %1")
                         .arg(QDir(FDownloadFolder).filePath(QLatin1String(SetupFileName))));
    // Min and max both 0 show a busy indicator until the first Progress gives a length.
    pbDownload->setRange(0, 0);
    pbDownload->setValue(0);
    FDownload = new TDownload(FManager, this);
    connect(FDownload, &TDownload::ChunkWritten, this,
            [this](const QByteArray& chunk) { FHash->addData(chunk); });
    connect(FDownload, &TDownload::Progress, this, [this](qint64 length, qint64 total) {
        // The bar counts in kilobytes: a 1 GB file stays within its int range.
        if (length > 0) {
            // Example: length 5,000,000 bytes gives the range 0..4883 (4882 + 1); total 2,048,000
            // gives the value 2000. The +1 keeps the maximum above zero for files under 1 KB.
            pbDownload->setRange(0, int(length / 1024) + 1);
            pbDownload->setValue(int(total / 1024));
        }
    });
    connect(FDownload, &TDownload::Finished, this,
            [this](bool succeeded) { SetupDownloaded(succeeded); });
    FDownload->Start(FUpdateURL, *FPartFile, SetupFileLimit);
}

void TfrmWebUpdate::SetupDownloaded(bool succeeded) {
    // deleteLater, because this runs inside the download's own Finished signal.
    FDownload->deleteLater();
    FDownload = nullptr;
    if (!succeeded) {
        // Read before Done(), which clears FAborting.
        const bool aborted = FAborting;
        Done();
        if (aborted)
            lblFile->setText(QStringLiteral("Download aborted."));
        else
            FPrompter.MessageDlg(QStringLiteral("Cannot download data!"), mtError, mbOK);
        return;
    }
    // Flushed so every hashed byte is on disk before the file is closed and renamed.
    FPartFile->flush();
    // The digest is small and goes to memory; the lambda owns the buffer and schedules its
    // deletion after reading it.
    auto* digest = new QBuffer(this);
    digest->open(QIODevice::WriteOnly);
    FDownload = new TDownload(FManager, this);
    connect(FDownload, &TDownload::Finished, this, [this, digest](bool ok) {
        const QByteArray text = digest->data();
        digest->deleteLater();
        DigestDownloaded(ok, ParseDigest(text));
    });
    FDownload->Start(FDigestURL, *digest, SmallFileLimit);
}

void TfrmWebUpdate::DigestDownloaded(bool succeeded, const QByteArray& digest) {
    FDownload->deleteLater();
    FDownload = nullptr;
    if (!succeeded) {
        const bool aborted = FAborting;
        Done();
        lblFile->setText(aborted ? QStringLiteral("Download aborted.")
                                 : QStringLiteral("Setup file failed the digest check!"));
        return;
    }
    // Without a digest the archive cannot be trusted: it is refused like a wrong one.
    if (digest.isEmpty() || FHash->result().toHex() != digest) {
        Done();
        lblFile->setText(QStringLiteral("Setup file failed the digest check!"));
        return;
    }
    // Closed before the rename; a file still open for writing may not be movable on every
    // platform.
    FPartFile->close();
    const QString kept =
        RenameToFreeName(FPartFile->fileName(), FDownloadFolder, QLatin1String(SetupFileName));
    // An empty result from RenameToFreeName means no final file; Done() then removes the part
    // file.
    if (kept.isEmpty()) {
        Done();
        lblFile->setText(QStringLiteral("Error downloading update."));
        return;
    }
    // After a successful rename, auto-remove is turned off so Done()'s reset does not delete the
    // kept file.
    FPartFile->setAutoRemove(false);
    FFileName = kept;
    Done();
    lblFile->setText(QStringLiteral("Downloaded to %1").arg(kept));
    // The folder view is called last, after the labels and state are final.
    FFolderView->ShowFolder(FDownloadFolder);
}

void TfrmWebUpdate::Done() {
    // The part file goes unless it was kept under its final name.
    FPartFile.reset();
    FHash.reset();
    FDownloading = false;
    FAborting = false;
    btnDownload->setText(DownloadCaption);
    pbDownload->setRange(0, 1);
    pbDownload->setValue(0);
}
