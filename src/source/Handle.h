#pragma once

#include <sql.h>

namespace korvex::source::detail {

// One ODBC handle of any kind, freed when it goes out of scope. Statement handles must go before the
// connection handle they came from, connection handles before their environment: owners declare them
// in that order.
class Handle {
public:
    Handle() = default;
    // Allocates a handle of `type` under `parent`; throws core::Error with the parent's diagnostics.
    Handle(SQLSMALLINT type, SQLHANDLE parent);
    ~Handle();

    Handle(Handle&& other) noexcept;
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    SQLHANDLE get() const noexcept { return m_handle; }
    SQLSMALLINT type() const noexcept { return m_type; }
    explicit operator bool() const noexcept { return m_handle != SQL_NULL_HANDLE; }

private:
    void release() noexcept;

    SQLSMALLINT m_type = 0;
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
};

} // namespace korvex::source::detail
