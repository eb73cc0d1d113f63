// Small animated pictures the program draws itself: a spinning disk for the
// scan window and a disk going into a drive for the media prompt.
#pragma once

#include <QTimer>
#include <QWidget>

class TDiskAnimation final : public QWidget {
    Q_OBJECT
public:
    enum TKind { akScan, akInsert };
    explicit TDiskAnimation(TKind kind, QWidget* parent = nullptr);

    void Start() { m_timer.start(); }
    void Stop() { m_timer.stop(); }
    bool Active() const { return m_timer.isActive(); }
    int Frame() const { return m_frame; }
    static constexpr int kFrames = 16;

    QSize sizeHint() const override { return {64, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintScan(class QPainter& p);
    void paintInsert(class QPainter& p);

    TKind m_kind;
    int m_frame = 0;
    QTimer m_timer;
};
