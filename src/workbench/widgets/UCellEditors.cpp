#include "workbench/widgets/UCellEditors.h"

#include "platform/db/DBCommon.h"
#include "platform/db/DataSet.h"
#include "platform/db/Exceptions.h"
#include "quenta/core/QNDataSet.h"

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPushButton>
#include <QSaveFile>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

bool CellEditorReadOnly(TField* field, bool readOnly) {
    return readOnly || field->ReadOnly() || field->DataSet() == nullptr ||
           !field->DataSet()->CanModify();
}

void RequireFullData(TField* field) {
    auto* dataSet = dynamic_cast<TQNDataSet*>(field->DataSet());
    if (dataSet == nullptr || dataSet->State() == dsInsert)
        return;
    if (!dataSet->RequestFullData(field) && !dataSet->HasFullData(field))
        throw Exception(QStringLiteral("Could not load data for field ") + field->DisplayName());
}

void EditFieldDataSet(TField* field) {
    TDataSet* dataSet = field->DataSet();
    if (!IsEditState(dataSet->State()))
        dataSet->Edit();
}

QByteArray ReadValueFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
    if (file.size() > MaxValueLength)
        throw Exception(
            QStringLiteral("File \"%1\" is too large: %2 bytes, a value holds at most %3")
                .arg(fileName)
                .arg(file.size())
                .arg(MaxValueLength));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(
            QStringLiteral("Cannot read file \"%1\": %2").arg(fileName, file.errorString()));
    return bytes;
}

void WriteValueFile(const QString& fileName, const QByteArray& bytes) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Exception(
            QStringLiteral("Cannot write file \"%1\": %2").arg(fileName, file.errorString()));
}

QString SingleDroppedFile(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls())
        return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return {};
    const QString fileName = urls.front().toLocalFile();
    return QFileInfo(fileName).isFile() ? fileName : QString();
}

QPushButton* AddColumnButton(QVBoxLayout* column, const char* caption) {
    auto* button = new QPushButton(QString::fromLatin1(caption), column->parentWidget());
    button->setAutoDefault(false);
    column->addWidget(button);
    return button;
}

void PlaceBesideButtons(QWidget* window, QWidget* editor, QWidget* buttons) {
    auto* root = new QHBoxLayout(window);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(editor, 1);
    root->addWidget(buttons);
}

void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

TFileDropTarget::TFileDropTarget(QWidget* target, std::function<void(const QString&)> onDrop)
    : QObject(target), FOnDrop(std::move(onDrop)) {
    target->setAcceptDrops(true);
    target->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(target)) {
        area->viewport()->setAcceptDrops(true);
        area->viewport()->installEventFilter(this);
    }
}

bool TFileDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        const QString fileName = SingleDroppedFile(drag->mimeData());
        if (FEnabled && !fileName.isEmpty() && (!Accepts || Accepts(fileName)))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString fileName = SingleDroppedFile(drop->mimeData());
        if (!FEnabled || fileName.isEmpty() || (Accepts && !Accepts(fileName))) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        RunHandler([&] { FOnDrop(fileName); });
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
