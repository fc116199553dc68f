// The field-mapping question of a virtual table's rebuild, asked by the editors through the
// real dialog.

#include "EditorTestSupport.h"

#include "designers/UTableRebuild.h"
#include "workbench/widgets/FFieldMapping.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using namespace designtest;

class FieldMappingQuestion : public EditorFixture {
protected:
    // The file's answer to a query, rows by line, columns by "|".
    QString Ask(const QString& sql) {
        QStringList lines;
        for (const QStringList& row : SchemaRows(*database, sql))
            lines << row.join(QLatin1Char('|'));
        return lines.join(QLatin1Char('\n'));
    }
};

// Answers the field-mapping dialog with OK once it shows. An object timer of its own: the
// pump guard holds back every QTimer while the dialog waits.
class TMappingAnswer : public QObject {
public:
    explicit TMappingAnswer(const int& ticks) : FTicks(ticks) { startTimer(5); }
    int TicksWhenShown = -1;
    int TicksWhenAnswered = -1;
    QString Description;

protected:
    void timerEvent(QTimerEvent* event) override {
        auto* dialog = dynamic_cast<TfrmFieldMapping*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        if (TicksWhenShown < 0) {
            TicksWhenShown = FTicks;
            return; // a few turns of the dialog's loop pass before the answer
        }
        if (++FTurns < 5)
            return;
        killTimer(event->timerId());
        TicksWhenAnswered = FTicks;
        Description = dialog->lblDescription->text();
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    }

private:
    const int& FTicks;
    int FTurns = 0;
};

TEST_F(FieldMappingQuestion, TheMappingDialogAsksWhileTheWindowsTimersWait) {
    OpenSchema(QStringLiteral("create virtual table f using fts4(a);"
                              "insert into f(docid, a) values(3, 'one'), (8, 'two');"),
               QStringLiteral("f"));
    int ticks = 0;
    QTimer other;
    other.setInterval(1);
    QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
    other.start();
    TMappingAnswer answer(ticks);
    dm->RecreateVirtualTable(QStringLiteral("f"), QStringLiteral("fts4"), QStringLiteral("a, b"));
    EXPECT_GE(answer.TicksWhenShown, 0);
    EXPECT_EQ(answer.TicksWhenAnswered, answer.TicksWhenShown);
    EXPECT_EQ(answer.Description,
              QStringLiteral("Please review the field mapping for recreating virtual table:"));
    EXPECT_EQ(Ask(QStringLiteral("select docid, a, b from f order by docid")),
              QStringLiteral("3|one|\n8|two|"));
}

} // namespace
