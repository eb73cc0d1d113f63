// Counts the events of one type a widget receives while the counter lives
// (paints, hides): a test waits for them or checks that none came.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

class TEventCounter final : public QObject {
public:
    TEventCounter(QWidget* widget, QEvent::Type type) : m_widget(widget), m_type(type) {
        widget->installEventFilter(this);
    }
    ~TEventCounter() override {
        if (m_widget) m_widget->removeEventFilter(this);
    }
    int Count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_widget && event->type() == m_type) ++Count;
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    QEvent::Type m_type;
};
