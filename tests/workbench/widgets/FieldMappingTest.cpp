#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include "platform/db/Exceptions.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNMemDataSet.h"
#include "workbench/widgets/FFieldMapping.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UKestraneDBGridModel.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

void AddFields(TQNMemDataSet& dataSet, const QStringList& names) {
    for (const QString& name : names) {
        std::unique_ptr<TField> field = DefaultFieldClass(ftWideString)();
        field->SetFieldName(name);
        field->SetSize(20);
        dataSet.Fields().Add(std::move(field));
    }
}

// Runs the step on the dialog once it shows modally.
void WhenShown(TfrmFieldMapping& dialog, std::function<void()> step) {
    auto* timer = new QTimer(&dialog);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, &dialog, [&dialog, timer, step] {
        if (!dialog.isVisible())
            return;
        timer->stop();
        step();
        if (dialog.isVisible())
            dialog.reject();
    });
    timer->start();
}

class FieldMapping : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterCoreFieldClasses();
        AddFields(source, {"ID", "Name", "extra"});
        AddFields(dest, {"{57B7525E-9944-428E-A7B5-2C932F2035E7}", "id", "name", "other"});
        dialog.SetSourceDataSet(&source);
        dialog.SetDestDataSet(&dest);
    }
    int Column(const QString& fieldName) {
        for (int c = 0; c < dialog.grdMapping->Model()->columnCount(); ++c)
            if (TField* field = dialog.grdMapping->Model()->ColumnField(c);
                field && field->FieldName() == fieldName)
                return c;
        return -1;
    }
    QString Cell(int row, const QString& fieldName) {
        return dialog.grdMapping->Model()
            ->index(row, Column(fieldName))
            .data(Qt::DisplayRole)
            .toString();
    }
    // Opens the row's SourceField drop-down and picks the entry, as the user does.
    void Pick(int row, const QString& name) {
        QTableView* view = dialog.grdMapping->View();
        const QModelIndex cell = view->model()->index(row, Column(QStringLiteral("SourceField")));
        view->setCurrentIndex(cell);
        view->edit(cell);
        auto* combo = view->findChild<QComboBox*>();
        ASSERT_NE(combo, nullptr);
        const int at = combo->findText(name);
        ASSERT_GE(at, 0) << name.toStdString();
        combo->setCurrentIndex(at);
        Q_EMIT combo->activated(at);
        QTRY_VERIFY(view->findChild<QComboBox*>() == nullptr);
    }

    TQNMemDataSet source;
    TQNMemDataSet dest;
    TfrmFieldMapping dialog;
};

TEST_F(FieldMapping, AutoPairsNamesIgnoringCaseAndOKNeedsAPair) {
    bool ran = false;
    WhenShown(dialog, [&] {
        ran = true;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Field Mapping"));
        // One row per destination column, the record-number column left out.
        ASSERT_EQ(dialog.grdMapping->Model()->rowCount(), 3);
        EXPECT_EQ(Cell(0, QStringLiteral("DestinationField")), QStringLiteral("id"));
        EXPECT_EQ(Cell(2, QStringLiteral("DestinationField")), QStringLiteral("other"));
        EXPECT_EQ(dialog.SourceFieldItems(), (QStringList{"", "extra", "ID", "Name"}));
        EXPECT_EQ(dialog.SourceFields(), (QStringList{"id", "name"}));
        EXPECT_EQ(dialog.DestFields(), (QStringList{"id", "name"}));
        EXPECT_TRUE(dialog.btnOK->isEnabled());

        QTest::mouseClick(dialog.btnClearAll, Qt::LeftButton);
        EXPECT_TRUE(dialog.SourceFields().isEmpty());
        EXPECT_FALSE(dialog.btnOK->isEnabled());
        EXPECT_EQ(Cell(0, QStringLiteral("SourceField")), QString());

        // Two destination columns may take the same source column.
        Pick(2, QStringLiteral("extra"));
        EXPECT_TRUE(dialog.btnOK->isEnabled());
        Pick(0, QStringLiteral("extra"));
        EXPECT_EQ(dialog.SourceFields(), (QStringList{"extra", "extra"}));
        EXPECT_EQ(dialog.DestFields(), (QStringList{"id", "other"}));
        EXPECT_EQ(Cell(2, QStringLiteral("SourceField")), QStringLiteral("extra"));

        QTest::mouseClick(dialog.btnAuto, Qt::LeftButton);
        EXPECT_EQ(dialog.SourceFields(), (QStringList{"id", "name"}));
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(ran);
    EXPECT_EQ(dialog.DestFields(), (QStringList{"id", "name"}));
}

TEST_F(FieldMapping, ClearedMappingCannotBeConfirmedAndCancelReturnsRejected) {
    WhenShown(dialog, [&] {
        QTest::mouseClick(dialog.btnClearAll, Qt::LeftButton);
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton); // disabled: nothing happens
        EXPECT_TRUE(dialog.isVisible());
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

TEST_F(FieldMapping, BothDatasetsAreRequired) {
    TfrmFieldMapping empty;
    empty.SetSourceDataSet(&source);
    EXPECT_THROW(empty.exec(), EAssertionFailed);
}

} // namespace
