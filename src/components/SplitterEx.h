// A splitter whose panes keep a minimum size, whose handle is a thin bar,
// and whose drag Esc undoes: the sizes return to what they were when the
// drag began. OnMoved fires when a drag ends, applied or not.
#pragma once

#include <QList>
#include <QSplitter>
#include <QSplitterHandle>

#include <functional>

class TSplitterEx : public QSplitter {
    Q_OBJECT
public:
    explicit TSplitterEx(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The smallest size along the splitter's axis that a drag leaves to
    // either pane next to the handle (default 30). The panes also keep it
    // when the window is resized.
    int MinSize() const { return m_minSize; }
    void SetMinSize(int size);
    // Resize the panes while dragging; otherwise a line shows where the
    // handle will go and the panes change on release.
    bool DragUpdate() const { return opaqueResize(); }
    void SetDragUpdate(bool live) { setOpaqueResize(live); }

    std::function<void()> OnMoved;

    // Where the handle at index may go: its position limited so that both
    // panes beside it keep MinSize.
    int LimitHandlePosition(int index, int position) const;
    // Moves the handle at index (the panes' sizes change).
    void MoveHandle(int index, int position);
    // The line of a drag without DragUpdate (-1 hides it).
    void ShowDragLine(int position) { setRubberBand(position); }

protected:
    QSplitterHandle* createHandle() override;
    void childEvent(QChildEvent* event) override;

private:
    void ApplyMinimum(QWidget* widget) const;
    int m_minSize = 30;
};

// The bar between two panes: drags with the left button, Esc cancels.
class TSplitterExHandle : public QSplitterHandle {
    Q_OBJECT
public:
    TSplitterExHandle(Qt::Orientation orientation, TSplitterEx* parent);

    bool Dragging() const { return m_dragging; }
    // Ends the drag without applying it: the sizes it started with return.
    void CancelDrag();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int Along(const QPoint& point) const;
    int Index() const;
    void StopSizing();

    TSplitterEx* m_splitter;
    bool m_dragging = false;
    int m_grab = 0;     // the pointer's offset inside the handle
    int m_position = 0; // where the handle goes
    QList<int> m_startSizes;
};
