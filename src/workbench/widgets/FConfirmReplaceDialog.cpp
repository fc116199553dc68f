#include "workbench/widgets/FConfirmReplaceDialog.h"

#include "workbench/Prompter.h"
#include "workbench/widgets/UXGuide.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

QPointer<TConfirmReplaceDialog> ConfirmReplaceDialog;

QPoint ConfirmReplacePosition(const QRect& editorRect, const QSize& dialogSize, int matchLeft,
                              int matchBottom, int matchTop) {
    const int editorWidth = editorRect.width();
    const int editorRight = editorRect.left() + editorWidth;
    int x = matchLeft;
    if (editorWidth <= dialogSize.width())
        x = editorRect.left() - (dialogSize.width() - editorWidth) / 2;
    else if (x + dialogSize.width() > editorRight)
        x = editorRight - dialogSize.width();
    const int y = editorRect.top() + editorRect.height() * 2 / 3 < matchBottom
                      ? matchTop - dialogSize.height() - 4
                      : matchBottom + 4;
    return {x, y};
}

TConfirmReplaceDialog::TConfirmReplaceDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ConfirmReplaceDialog"));
    setWindowTitle(QStringLiteral("Confirm replace"));
    SetFormFont(this);
    imgQuestion = new QLabel(this);
    imgQuestion->setObjectName(QStringLiteral("imgQuestion"));
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    imgQuestion->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(iconSize));
    lblConfirmation = new QLabel(this);
    lblConfirmation->setObjectName(QStringLiteral("lblConfirmation"));
    lblConfirmation->setWordWrap(true);

    const auto button = [this](const char* text, const char* name, int result) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        return b;
    };
    btnReplace = button("&Yes", "btnReplace", mrYes);
    btnSkip = button("&No", "btnSkip", mrNo);
    btnCancel = button("Cancel", "btnCancel", mrCancel);
    btnReplaceAll = button("Yes to &all", "btnReplaceAll", mrYesToAll);
    btnReplace->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(imgQuestion, 0, Qt::AlignTop);
    top->addWidget(lblConfirmation, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setObjectName(QStringLiteral("pnlBottom"));
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    for (QPushButton* b : {btnReplace, btnSkip, btnCancel, btnReplaceAll})
        bottom->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
}

TConfirmReplaceDialog::~TConfirmReplaceDialog() = default;

void TConfirmReplaceDialog::PrepareShow(const QRect& editorRect, int matchLeft, int matchBottom,
                                        const QString& searchText, int matchTop) {
    const TDialogMetrics m = TDialogMetrics::Current();
    const int marginHorz = m.SpacingBetweenButtonsHorz();
    const int marginVert = m.SpacingBetweenButtonsVert();
    auto* bottom = static_cast<QBoxLayout*>(layout()->itemAt(1)->layout());
    bottom->setContentsMargins(0, marginVert, 0, marginVert);
    int clientWidth = 0;
    for (QPushButton* b : {btnReplace, btnSkip, btnCancel, btnReplaceAll}) {
        b->setFixedSize(m.CommandButtonWidth(), m.CommandButtonHeight());
        clientWidth += m.CommandButtonWidth() + 2 * marginHorz;
    }
    bottom->setSpacing(2 * marginHorz);
    bottom->setContentsMargins(marginHorz, marginVert, marginHorz, marginVert);
    const auto* top = static_cast<QBoxLayout*>(layout()->itemAt(0)->layout());
    const_cast<QBoxLayout*>(top)->setContentsMargins(m.SpacingDialogBoxMarginHorz(),
                                                     m.SpacingDialogBoxMarginVert(),
                                                     m.SpacingDialogBoxMarginHorz(), 0);
    lblConfirmation->setText(QStringLiteral("Replace this occurence of \"%1\"?").arg(searchText));
    setFixedWidth(clientWidth);
    adjustSize();
    const QSize size(clientWidth, height());
    move(ConfirmReplacePosition(editorRect, size, matchLeft, matchBottom, matchTop));
}
