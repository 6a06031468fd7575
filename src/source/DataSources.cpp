#include "source/DataSources.h"

#include "core/Error.h"
#include "source/Handle.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

namespace korvex::source {

namespace {

// Far beyond what the driver manager accepts for connecting, so that no name is cut.
constexpr SQLSMALLINT kNameBytes = 1024;
constexpr SQLSMALLINT kDescriptionBytes = 1024;

} // namespace

std::vector<std::string> listDataSources() {
    std::vector<std::string> names;
    detail::Handle env;
    try {
        env = detail::Handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    } catch (const core::Error&) {
        return names;
    }
    if (!SQL_SUCCEEDED(
            SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
        return names;
    }
    SQLCHAR name[kNameBytes];
    SQLCHAR description[kDescriptionBytes];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT descriptionLength = 0;
    // SQL_SUCCESS_WITH_INFO only says that a name or description was cut: the source is listed and the
    // enumeration goes on.
    while (SQL_SUCCEEDED(SQLDataSources(env.get(), SQL_FETCH_NEXT, name, kNameBytes, &nameLength, description,
                                        kDescriptionBytes, &descriptionLength))) {
        const auto length = std::clamp<SQLSMALLINT>(nameLength, 0, kNameBytes - 1);
        names.emplace_back(reinterpret_cast<const char*>(name), std::find(name, name + length, '\0') - name);
    }
    return names;
}

} // namespace korvex::source
