// The start-up benchmarks' baseline: a bare Qt main window with a menu bar, a tree view
// listing the files named on the command line (without opening them) and a tab widget,
// shown as a program shows its main window. The first-paint probe is preloaded into it as
// into the program (bench/cases/startup_main_window.sh).

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeView>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1024, 720);
    for (const char* title : {"&File", "&Edit", "&Database", "&Tools", "&Help"})
        window.menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("&Item"));
    auto* splitter = new QSplitter(Qt::Horizontal, &window);
    auto* tree = new QTreeView(splitter);
    auto* model = new QStandardItemModel(tree);
    for (const QString& file : app.arguments().mid(1))
        model->appendRow(new QStandardItem(QFileInfo(file).completeBaseName()));
    tree->setHeaderHidden(true);
    tree->setModel(model);
    auto* tabs = new QTabWidget(splitter);
    tabs->addTab(new QTextEdit(tabs), QStringLiteral("SQL"));
    splitter->addWidget(tree);
    splitter->addWidget(tabs);
    splitter->setSizes({250, 774});
    window.setCentralWidget(splitter);
    window.show();
    return app.exec();
}
