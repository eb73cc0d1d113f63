// The clock stopped at one moment for a scope: dates and times that the
// code under test reads from the clock come out the same on every run.
#pragma once

#include "platform/Seams.h"

#include <QDateTime>

#include <utility>

class TFixedClock final : public TClock {
public:
    explicit TFixedClock(QDateTime now) : m_now(std::move(now)) { SetClock(this); }
    ~TFixedClock() override { SetClock(nullptr); }
    TFixedClock(const TFixedClock&) = delete;
    TFixedClock& operator=(const TFixedClock&) = delete;
    QDateTime Now() const override { return m_now; }

private:
    QDateTime m_now;
};
