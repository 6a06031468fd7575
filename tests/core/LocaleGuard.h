#pragma once

#include <clocale>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace korvex::testing {

// The German regional settings: comma as the decimal mark, dates as 31.12.1999.
inline constexpr const char* kGermanLocale = "de_DE.UTF-8";

// Switches some locale categories of the process for a scope and restores them after. A locale that is
// not installed fails the test (scripts/install-deps generates it) instead of quietly testing nothing.
class LocaleGuard {
public:
    LocaleGuard(const char* name, std::initializer_list<int> categories) {
        for (int category : categories) {
            const char* previous = std::setlocale(category, nullptr);
            std::string saved = previous != nullptr ? previous : "C";
            if (std::setlocale(category, name) == nullptr) {
                restore();
                throw std::runtime_error(std::string("locale ") + name + " is not installed: run scripts/install-deps");
            }
            m_saved.emplace_back(category, std::move(saved));
        }
    }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;
    ~LocaleGuard() { restore(); }

private:
    void restore() noexcept {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            std::setlocale(it->first, it->second.c_str());
        }
        m_saved.clear();
    }

    std::vector<std::pair<int, std::string>> m_saved;
};

} // namespace korvex::testing
