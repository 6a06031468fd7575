/*
 * Owns one ODBC handle, allocating it under its parent and freeing it once, at destruction or on
 * move assignment.
 */
#include "source/Handle.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "source/Check.h"

#include <utility>

namespace korvex::source::detail {

Handle::Handle(SQLSMALLINT type, SQLHANDLE parent) : m_type(type) {
    const SQLRETURN result = SQLAllocHandle(type, parent, &m_handle);
    if (!SQL_SUCCEEDED(result)) {
        m_handle = SQL_NULL_HANDLE;
        // An environment has no parent to ask for diagnostics, so a fixed message is thrown.
        if (parent == SQL_NULL_HANDLE) {
            throw core::Error(core::errors::DataSourceError, "the ODBC driver manager cannot allocate an environment");
        }
        // Diagnostics are read from the parent: a statement's from its connection, any other
        // handle's from the environment.
        const SQLSMALLINT parentType = type == SQL_HANDLE_STMT ? SQL_HANDLE_DBC : SQL_HANDLE_ENV;
        throwDiagnostics(parentType, parent, Phase::Use);
    }
}

Handle::~Handle() {
    release();
}

// The moved-from handle is left null, so its destructor frees nothing.
Handle::Handle(Handle&& other) noexcept : m_type(other.m_type), m_handle(std::exchange(other.m_handle, nullptr)) {}

Handle& Handle::operator=(Handle&& other) noexcept {
    if (this != &other) {
        release();
        m_type = other.m_type;
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

void Handle::release() noexcept {
    if (m_handle != SQL_NULL_HANDLE) {
        SQLFreeHandle(m_type, m_handle);
        m_handle = SQL_NULL_HANDLE;
    }
}

} // namespace korvex::source::detail
