// The main window driven through the event loop, as a user drives it: what
// the user clicked is painted at once, not only when some later event
// happens to repaint the window.
#include "MainFormTestSupport.h"

#include "components/WaitForms.h"
#include "mainwindow/IdleHandler.h"
#include "support/WaitUntil.h"

#include <QMouseEvent>

namespace {

// Counts the paint events a widget receives.
class TPaintCounter final : public QObject {
public:
    explicit TPaintCounter(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~TPaintCounter() override {
        if (m_widget) m_widget->removeEventFilter(this);
    }
    int Count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_widget && event->type() == QEvent::Paint) ++Count;
        return false;
    }

private:
    QPointer<QWidget> m_widget;
};

} // namespace

TEST_F(TMainFormTest, ClickedNodesAndTheirListsArePaintedBeforeTheNextIdlePass) {
    WriteRevisionMarker();
    // The program's own progress windows: they pass pending events on.
    InstallWaitWindows();
    struct TRestore {
        ~TRestore() { SetWaitUI(nullptr); }
    } restore;
    TMainForm& form = MakeForm({WriteSampleCatalog(m_dir.File("Sample.ctf"))});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TTreeNode* disk = form.Nodes.Item(0)->Item(0);
    form.DBTree->expand(form.TreeModel->IndexOf(disk));
    QTest::qWait(50);

    QWidget* tree = form.DBTree->viewport();
    QWidget* list = form.ListView->DetailsView()->viewport();
    for (const std::string name : {"Disk one", "Beta", "Alpha", "Disk one", "Gamma"}) {
        SCOPED_TRACE(name);
        TTreeNode* node = name == "Disk one" ? disk : Child(disk, name);
        ASSERT_NE(node, nullptr);
        const QModelIndex index = form.TreeModel->IndexOf(node);
        TPaintCounter treePaints(tree), listPaints(list);
        const int passes = form.IdleHandler()->Passes();
        QTest::mouseClick(tree, Qt::LeftButton, {}, form.DBTree->visualRect(index).center());

        // The next idle pass comes after the queue ran empty: by then the
        // window has acted on the click and painted it.
        ASSERT_TRUE(WaitUntil([&] { return form.IdleHandler()->Passes() > passes; }, 2000));
        EXPECT_EQ(form.DBTree->currentIndex(), index);
        EXPECT_EQ(form.ListedNode, node);
        EXPECT_EQ(form.ListView->DetailsView()->model()->rowCount(), int(form.ListItems.size()));
        EXPECT_TRUE(WaitUntil([&] { return treePaints.Count > 0 && listPaints.Count > 0; }, 1000));
    }

    // A key move refills the list after the delay; that refill paints too.
    form.DBTree->setFocus();
    TPaintCounter listPaints(list);
    QTest::keyClick(form.DBTree, Qt::Key_Up);
    ASSERT_TRUE(WaitUntil([&] { return form.ListedNode == Child(disk, "Beta"); }, 3000));
    const int passes = form.IdleHandler()->Passes();
    ASSERT_TRUE(WaitUntil([&] { return form.IdleHandler()->Passes() > passes; }, 2000));
    EXPECT_TRUE(WaitUntil([&] { return listPaints.Count > 0; }, 1000));
    EXPECT_TRUE(m_messages.Shown().empty());
}
