#pragma once

// The dialog that offers a newer version: both version numbers, the support address, and a
// button that downloads the setup archive into the user's download folder. The archive is
// checked against the SHA-256 digest published beside it and kept only when it matches; its
// folder is then shown. Nothing downloaded is ever run, and the program goes on.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class IPrompter;
class QLabel;
class QNetworkAccessManager;
class QProgressBar;
class QPushButton;
class QTemporaryFile;
class TDownload;

inline constexpr const char* UpdateProductName = "Kestrane Tavrel";

// Shows a folder to the user: the desktop's file manager by default; tests derive to record it.
class IFolderView {
public:
    virtual void ShowFolder(const QString& folder);

protected:
    ~IFolderView() = default;
};

class TfrmWebUpdate : public QDialog {
public:
    TfrmWebUpdate(QNetworkAccessManager& manager, IPrompter& prompter, const QString& serverBase,
                  const QString& installed, const QString& offered, const QString& email,
                  const QString& downloadFolder, QWidget* parent = nullptr);
    ~TfrmWebUpdate() override;

    QLabel* lblProductName;
    QLabel* lblInstalledVersion;
    QLabel* lblWebsiteVersion;
    QLabel* lblEmail;
    QLabel* lblFile;
    QProgressBar* pbDownload;
    QPushButton* btnDownload;

    QUrl FUpdateURL;
    QUrl FDigestURL;
    // The file kept after a checked download (empty before).
    QString FFileName;
    bool FDownloading = false;
    bool FAborting = false;

    // Where the folder of the kept file is shown (the desktop's file manager by default).
    void SetFolderView(IFolderView& view) { FFolderView = &view; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void btnDownloadClick();
    void SetupDownloaded(bool succeeded);
    void DigestDownloaded(bool succeeded, const QByteArray& digest);
    void Done();

    QNetworkAccessManager& FManager;
    IPrompter& FPrompter;
    QString FDownloadFolder;
    IFolderView* FFolderView;
    std::unique_ptr<QTemporaryFile> FPartFile;
    std::unique_ptr<QCryptographicHash> FHash;
    QPointer<TDownload> FDownload;
};
