#pragma once
// Runs a test under a process locale whose decimal separator is ",", the way a
// German user's desktop starts the program. Locally a missing locale skips the
// test with its reason; in CI (CI=true) it fails, since the install script
// generates the locale there.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qv::test {

class CommaLocale {
public:
    CommaLocale()
    {
        if (const char* old = std::setlocale(LC_ALL, nullptr))
            m_previous = old;
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"}) {
            if (std::setlocale(LC_ALL, name)) {
                m_active = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
                if (m_active)
                    return;
            }
        }
    }
    ~CommaLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool Active() const { return m_active; }

private:
    std::string m_previous = "C";
    bool m_active = false;
};

inline bool RunningInCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

}  // namespace qv::test

// Use at the start of a test body after creating a CommaLocale named `locale`.
#define QV_REQUIRE_COMMA_LOCALE(locale)                                                   \
    do {                                                                                 \
        if (!(locale).Active()) {                                                        \
            if (::qv::test::RunningInCi())                                               \
                FAIL() << "the de_DE.UTF-8 locale is missing (the install script makes it)"; \
            GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed on this machine";   \
        }                                                                                \
    } while (false)
