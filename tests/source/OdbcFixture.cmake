# The ODBC sandbox of the tests and benchmarks: included by tests/source and bench/source.
if(NOT TARGET korvex_test_odbc)
    set(_korvex_odbc_dirs /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/odbc /usr/lib/odbc /usr/lib64 /usr/local/lib)
    find_file(KORVEX_SQLITE_ODBC_DRIVER libsqlite3odbc.so PATHS ${_korvex_odbc_dirs} NO_DEFAULT_PATH REQUIRED)
    find_file(KORVEX_PSQL_ODBC_UNICODE_DRIVER psqlodbcw.so PATHS ${_korvex_odbc_dirs} NO_DEFAULT_PATH REQUIRED)
    find_file(KORVEX_PSQL_ODBC_ANSI_DRIVER psqlodbca.so PATHS ${_korvex_odbc_dirs} NO_DEFAULT_PATH REQUIRED)

    korvex_library(korvex_test_odbc ${CMAKE_CURRENT_LIST_DIR}/OdbcFixture.cpp)
    target_include_directories(korvex_test_odbc PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(korvex_test_odbc PUBLIC korvex_source PRIVATE odbcinst)
    target_compile_definitions(korvex_test_odbc PRIVATE
        KORVEX_SQLITE_ODBC_DRIVER="${KORVEX_SQLITE_ODBC_DRIVER}"
        KORVEX_PSQL_ODBC_UNICODE_DRIVER="${KORVEX_PSQL_ODBC_UNICODE_DRIVER}"
        KORVEX_PSQL_ODBC_ANSI_DRIVER="${KORVEX_PSQL_ODBC_ANSI_DRIVER}")
endif()
