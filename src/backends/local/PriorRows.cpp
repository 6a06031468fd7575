/*
 * Packs the rows a journal statement captured into one byte string and unpacks them into inserts.
 * Each row is a one-byte action, then the id and the revision as 8 little-endian bytes each, then
 * one tagged value per record column. Each value is a byte holding SQLite's type code, followed by
 * 8 bytes for integers and floats, a 4-byte length and the bytes for text and blobs, or nothing
 * for null. Reader walks the same layout and throws SQLITE_CORRUPT as soon as a tag is unknown or
 * fewer bytes remain than a part needs.
 */
#include "backends/local/PriorRows.h"

#include "backends/local/ItemRecord.h"
#include "sqlite/Failure.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <span>

namespace korvex::localstore {

namespace {

constexpr int kLeadingValues = 3; // action, id, Revision

// Little-endian, so that an archive reads the same on every machine.
void putInteger(std::string& out, std::uint64_t value, int bytes) {
    char little[8];
    for (int i = 0; i < 8; ++i) {
        little[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
    // Only the low `bytes` bytes are kept, so a text length is stored in 4 bytes.
    out.append(little, static_cast<std::size_t>(bytes));
}

void putValue(std::string& out, sqlite3_value* value) {
    const int type = sqlite3_value_type(value);
    // Example: the integer 5 becomes the tag SQLITE_INTEGER (1) followed by 05 and seven zero
    // bytes. The text "ab" becomes 3, then 02 00 00 00, then its two characters.
    out.push_back(static_cast<char>(type));
    switch (type) {
    case SQLITE_INTEGER:
        putInteger(out, static_cast<std::uint64_t>(sqlite3_value_int64(value)), 8);
        break;
    case SQLITE_FLOAT: {
        const double number = sqlite3_value_double(value);
        std::uint64_t bits = 0;
        // The float's bits are copied unchanged, so the value reads back exactly.
        std::memcpy(&bits, &number, sizeof bits);
        putInteger(out, bits, 8);
        break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const void* bytes =
            type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value)) : sqlite3_value_blob(value);
        const auto length = static_cast<std::size_t>(sqlite3_value_bytes(value));
        putInteger(out, length, 4);
        out.append(static_cast<const char*>(bytes), length);
        break;
    }
    default:
        break;
    }
}

class Reader {
public:
    explicit Reader(std::string_view data) : m_data(data) {}

    bool atEnd() const { return m_at == m_data.size(); }

    std::uint64_t integer(int bytes) {
        need(static_cast<std::size_t>(bytes));
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(m_data[m_at++])) << (8 * i);
        }
        return value;
    }
    std::int64_t signedInteger() { return static_cast<std::int64_t>(integer(8)); }

    // Binds the next value to parameter `index` of `statement`; texts and blobs point into the data.
    void bindValue(sqlite::Statement& statement, int index) {
        need(1);
        const int type = static_cast<unsigned char>(m_data[m_at++]);
        switch (type) {
        case SQLITE_NULL:
            statement.bindNull(index);
            return;
        case SQLITE_INTEGER:
            statement.bind(index, signedInteger());
            return;
        case SQLITE_FLOAT: {
            const std::uint64_t bits = integer(8);
            double number = 0;
            std::memcpy(&number, &bits, sizeof number);
            statement.bind(index, number);
            return;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const auto length = static_cast<std::size_t>(integer(4));
            need(length);
            const std::string_view bytes = m_data.substr(m_at, length);
            m_at += length;
            if (type == SQLITE_TEXT) {
                statement.bind(index, bytes);
            } else {
                statement.bindBlob(index, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), length));
            }
            return;
        }
        default:
            damaged();
        }
    }

private:
    void need(std::size_t bytes) const {
        // m_at never passes the size, so this subtraction cannot wrap.
        if (m_data.size() - m_at < bytes) {
            damaged();
        }
    }
    [[noreturn]] static void damaged() {
        throw sqlite::Failure(SQLITE_CORRUPT, "the journal holds prior items that this program never wrote");
    }

    std::string_view m_data;
    std::size_t m_at = 0;
};

} // namespace

void appendPriorRow(std::string& out, int count, sqlite3_value** values) {
    // The count must be three leading values plus one per record column. Any other count means the
    // capturing statement does not match this layout.
    if (count != kLeadingValues + kRecordColumns) {
        throw sqlite::Failure(SQLITE_MISUSE, "the journal was handed " + std::to_string(count) + " values");
    }
    out.push_back(static_cast<char>(sqlite3_value_int(values[0])));
    putInteger(out, static_cast<std::uint64_t>(sqlite3_value_int64(values[1])), 8);
    putInteger(out, static_cast<std::uint64_t>(sqlite3_value_int64(values[2])), 8);
    for (int i = kLeadingValues; i < count; ++i) {
        putValue(out, values[i]);
    }
}

void insertPriorRows(std::string_view data, sqlite::Statement& insert) {
    Reader reader(data);
    // Empty data inserts no rows.
    while (!reader.atEnd()) {
        // The reset at the end of each row lets the same statement run again for the next one.
        const sqlite::StatementReset reset(insert);
        const auto action = static_cast<std::int64_t>(reader.integer(1));
        insert.bind(2, reader.signedInteger());
        insert.bind(3, action);
        const std::int64_t priorRevision = reader.signedInteger();
        // Example: an updated item whose prior revision was 7 is recorded with revision 8 and
        // prior revision 7. A deletion also keeps 7 as its prior revision.
        if (action == 3) {
            insert.bindNull(4); // a deleted item has no revision left
        } else {
            insert.bind(4, priorRevision + 1);
        }
        insert.bind(5, priorRevision);
        for (int column = 0; column < kRecordColumns; ++column) {
            reader.bindValue(insert, 6 + column);
        }
        insert.step();
    }
}

} // namespace korvex::localstore
