// Sets the process's time zone while it lives, so that a test can show what
// a conversion to local time does.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

class TTimeZoneScope {
public:
    explicit TTimeZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TTimeZoneScope() {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    TTimeZoneScope(const TTimeZoneScope&) = delete;
    TTimeZoneScope& operator=(const TTimeZoneScope&) = delete;

private:
    std::optional<std::string> m_old;
};
