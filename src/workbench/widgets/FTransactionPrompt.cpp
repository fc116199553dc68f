#include "workbench/widgets/FTransactionPrompt.h"

#include "workbench/widgets/UXGuide.h"

#include <QLabel>
#include <QPushButton>

#include <climits>

TfrmTransactionPrompt::TfrmTransactionPrompt(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmTransactionPrompt"));
    setWindowTitle(QStringLiteral("Active Transaction"));
    lblTransactionActive = new QLabel(this);
    lblTransactionActive->setObjectName(QStringLiteral("lblTransactionActive"));
    lblTransactionActive->setWordWrap(true);
    lblTransactionActive->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    btnCommit = new QPushButton(QStringLiteral("Commit"), this);
    btnCommit->setObjectName(QStringLiteral("btnCommit"));
    btnRollback = new QPushButton(QStringLiteral("Rollback"), this);
    btnRollback->setObjectName(QStringLiteral("btnRollback"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setDefault(true);
    connect(btnCommit, &QPushButton::clicked, this, [this] {
        Answer = tcCommit;
        accept();
    });
    connect(btnRollback, &QPushButton::clicked, this, [this] {
        Answer = tcRollback;
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    SetAlias(QString());
}

void TfrmTransactionPrompt::SetAlias(const QString& alias) {
    lblTransactionActive->setText(
        QStringLiteral("There is an active transaction on the database ") + alias +
        QStringLiteral(".\nWould you like to Commit or Rollback?"));
}

void TfrmTransactionPrompt::LayoutControls() {
    const TDialogMetrics m = TDialogMetrics::Current();
    const int buttonWidth = m.CommandButtonWidth();
    const int buttonHeight = m.CommandButtonHeight();
    const int marginH = m.SpacingDialogBoxMarginHorz();
    const int marginV = m.SpacingDialogBoxMarginVert();
    const int unrelatedV = m.SpacingUnrelatedControlsVert();
    const int betweenButtons = m.SpacingBetweenButtonsHorz();
    for (QPushButton* button : {btnCommit, btnRollback, btnCancel})
        button->setFixedSize(buttonWidth, buttonHeight);

    // The text wraps at word breaks within the width the buttons give the dialog; only a word
    // longer than that (a long alias) makes it wider.
    const QFontMetrics fm(lblTransactionActive->font());
    const int xWidth = fm.horizontalAdvance(QLatin1Char('X'));
    const int buttonsWidth = 2 * marginH + 3 * buttonWidth + 2 * unrelatedV;
    const int wrapWidth = std::max(1, buttonsWidth - 2 * marginH - xWidth);
    const QRect text =
        fm.boundingRect(QRect(0, 0, wrapWidth, INT_MAX / 2), Qt::TextWordWrap | Qt::AlignHCenter,
                        lblTransactionActive->text());
    const int labelWidth = text.width() + xWidth;
    const int labelHeight = text.height();
    const int clientWidth = std::max(buttonsWidth, 2 * marginH + labelWidth);
    const int clientHeight = labelHeight + 2 * marginV + buttonHeight + unrelatedV;

    lblTransactionActive->setGeometry((clientWidth - labelWidth) / 2, marginV, labelWidth,
                                      labelHeight);
    const int buttonTop = marginV + labelHeight + unrelatedV;
    const int cancelLeft = clientWidth - marginH - buttonWidth;
    const int rollbackLeft = cancelLeft - betweenButtons - buttonWidth;
    btnCancel->move(cancelLeft, buttonTop);
    btnRollback->move(rollbackLeft, buttonTop);
    btnCommit->move(rollbackLeft - betweenButtons - buttonWidth, buttonTop);
    setFixedSize(clientWidth, clientHeight);
}

void TfrmTransactionPrompt::setVisible(bool visible) {
    if (visible && !isVisible()) {
        Answer = tcCancel;
        SetFormFont(this);
        LayoutControls();
    }
    QDialog::setVisible(visible);
}
