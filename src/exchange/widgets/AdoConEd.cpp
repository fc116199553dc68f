#include "exchange/widgets/AdoConEd.h"

#include "quenta/ado/ODBCHandles.h"
#include "workbench/Prompter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString FileDSNKey = QStringLiteral("FILEDSN=");

// The file a "FILEDSN=" string names.
QString FileDSNValue(const QString& connStr) {
    for (const auto& [key, value] : ODBCAttributes(connStr))
        if (key.compare(QLatin1String("FILEDSN"), Qt::CaseInsensitive) == 0)
            return value;
    return QString();
}

// The string without the attributes that name the source (DSN, DRIVER, FILEDSN).
QString WithoutSourceAttribute(const QString& connStr) {
    QStringList parts;
    for (const auto& [key, value] : ODBCAttributes(connStr)) {
        const QString upper = key.toUpper();
        if (upper != QLatin1String("DSN") && upper != QLatin1String("DRIVER") &&
            upper != QLatin1String("FILEDSN"))
            parts << key + QLatin1Char('=') + ODBCAttributeValue(value);
    }
    return parts.join(QLatin1Char(';'));
}

} // namespace

TfrmConnEdit::TfrmConnEdit(IPrompter& prompter, QWidget* parent)
    : QDialog(parent), FPrompter(prompter) {
    setWindowTitle(QStringLiteral("Connection String"));
    grpSource = new QGroupBox(QStringLiteral(" Source of Connection "), this);
    rbDataLink = new QRadioButton(QStringLiteral("Use Data &Link File"), grpSource);
    cbDataLink = new QComboBox(grpSource);
    cbDataLink->setEditable(true);
    btnBrowse = new QPushButton(QStringLiteral("&Browse..."), grpSource);
    rbConnectionString = new QRadioButton(QStringLiteral("Use &Connection String"), grpSource);
    edConnectionString = new QLineEdit(grpSource);
    btnBuild = new QPushButton(QStringLiteral("B&uild..."), grpSource);
    auto* grid = new QGridLayout(grpSource);
    grid->addWidget(rbDataLink, 0, 0, 1, 2);
    grid->addWidget(cbDataLink, 1, 0);
    grid->addWidget(btnBrowse, 1, 1);
    grid->addWidget(rbConnectionString, 2, 0, 1, 2);
    grid->addWidget(edConnectionString, 3, 0);
    grid->addWidget(btnBuild, 3, 1);
    grid->setColumnStretch(0, 1);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grpSource);
    layout->addLayout(buttons);
    resize(480, sizeHint().height());

    // The file data sources of the driver manager's folder.
    const QDir folder(ODBCFileDSNFolder());
    cbDataLink->addItems(folder.entryList({QStringLiteral("*.dsn")}, QDir::Files, QDir::Name));
    cbDataLink->setCurrentIndex(-1);
    cbDataLink->setEditText(QString());

    connect(rbDataLink, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    connect(rbConnectionString, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
    connect(btnBuild, &QPushButton::clicked, this, [this] { btnBuildClick(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    rbConnectionString->setChecked(true);
    UpdateControls();
}

void TfrmConnEdit::SetConnectionString(const QString& value) {
    if (value.startsWith(FileDSNKey, Qt::CaseInsensitive)) {
        const QString file = FileDSNValue(value);
        const QFileInfo info(file);
        const bool inFolder =
            QFileInfo(info.absolutePath()) == QFileInfo(ODBCFileDSNFolder()) && info.isAbsolute();
        cbDataLink->setEditText(inFolder ? info.fileName() : file);
        rbDataLink->setChecked(true);
    } else {
        edConnectionString->setText(value);
        rbConnectionString->setChecked(true);
    }
    UpdateControls();
}

QString TfrmConnEdit::ConnectionString() const {
    if (rbConnectionString->isChecked())
        return edConnectionString->text();
    QString file = cbDataLink->currentText().trimmed();
    if (file.isEmpty())
        return QString();
    if (!file.contains(QLatin1Char('/')))
        file = ODBCFileDSNFolder() + QLatin1Char('/') + file;
    return FileDSNKey + ODBCAttributeValue(file) + QLatin1Char(';');
}

void TfrmConnEdit::UpdateControls() {
    const bool link = rbDataLink->isChecked();
    cbDataLink->setEnabled(link);
    btnBrowse->setEnabled(link);
    edConnectionString->setEnabled(!link);
    btnBuild->setEnabled(!link);
    (link ? static_cast<QWidget*>(cbDataLink) : edConnectionString)->setFocus();
}

void TfrmConnEdit::btnBrowseClick() {
    TFileDialogOptions options;
    options.Caption = QStringLiteral("Select Data Source File");
    const QString current = cbDataLink->currentText().trimmed();
    options.Directory = current.contains(QLatin1Char('/')) ? QFileInfo(current).absolutePath()
                                                           : ODBCFileDSNFolder();
    options.FileName = current;
    options.Filter = QStringLiteral("ODBC file data sources (*.dsn);;All files (*)");
    options.DefaultSuffix = QStringLiteral("dsn");
    const QString file = FPrompter.OpenFileName(options);
    if (file.isEmpty())
        return;
    const QFileInfo info(file);
    cbDataLink->setEditText(
        QFileInfo(info.absolutePath()) == QFileInfo(ODBCFileDSNFolder()) ? info.fileName() : file);
}

void TfrmConnEdit::btnBuildClick() {
    QStringList items;
    try {
        for (const TODBCSourceEntry& entry : ODBCDataSources())
            items << QStringLiteral("DSN=") + ODBCAttributeValue(entry.Name) + QLatin1Char(';');
        for (const TODBCSourceEntry& entry : ODBCDrivers()) {
            QString name = entry.Name;
            items << QStringLiteral("DRIVER={") +
                         name.replace(QLatin1Char('}'), QStringLiteral("}}")) +
                         QStringLiteral("};");
        }
    } catch (const std::exception& e) {
        FPrompter.MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
        return;
    }
    if (items.isEmpty()) {
        FPrompter.MessageDlg(QStringLiteral("No ODBC data sources or drivers are installed."),
                             mtInformation, mbOK);
        return;
    }
    QString chosen = items.first();
    if (!FPrompter.InputCombo(QStringLiteral("Build Connection String"),
                              QStringLiteral("Data source or driver:"), items, chosen))
        return;
    const QString rest = WithoutSourceAttribute(edConnectionString->text());
    edConnectionString->setText(chosen + rest);
    edConnectionString->setFocus();
}

bool EditConnectionString(QString& connStr, IPrompter& prompter, QWidget* parent,
                          const std::function<int(TfrmConnEdit&)>& exec) {
    TfrmConnEdit dialog(prompter, parent);
    if (parent)
        dialog.setFont(parent->font());
    dialog.SetConnectionString(connStr);
    const int result = exec ? exec(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return false;
    const QString edited = dialog.ConnectionString();
    if (edited == connStr)
        return false;
    connStr = edited;
    return true;
}
