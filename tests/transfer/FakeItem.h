/*
 * Test doubles for the transfer code. FakeItem keeps every value set on an archive item in plain
 * members, so a test can read back what a composer wrote. FakeRow serves one record's values by
 * column index and gives a resolver that turns column names into those indices. A test builds a
 * FakeRow, hands its resolver to the code under test, then passes the row and a FakeItem to the
 * write step.
 */
#pragma once

#include "archive/Server.h"
#include "transfer/Row.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <map>
#include <vector>

namespace korvex::transfer::testing {

// An item that only remembers what was written to it.
class FakeItem : public archive::Item {
public:
    // Always reports an address item, whatever was set on it.
    archive::ItemKind kind() const override { return archive::ItemKind::Address; }
    std::string subject() const override { return m_subject; }
    void setSubject(std::string subject) override { m_subject = std::move(subject); }
    std::string displayName() const override { return m_displayName; }
    void setDisplayName(std::string name) override { m_displayName = std::move(name); }
    // An absent property reads as a default Value, so a test must look in properties to tell an
    // unwritten property from one written with a default Value.
    core::Value property(core::AddressProperty property) const override {
        const auto it = properties.find(property);
        return it == properties.end() ? core::Value() : it->second;
    }
    void setProperty(core::AddressProperty property, core::Value value) override {
        properties[property] = std::move(value);
    }
    std::optional<std::int16_t> preferredType() const override { return m_preferred; }
    void setPreferredType(std::int16_t code) override { m_preferred = code; }
    std::optional<std::int32_t> category() const override { return m_category; }
    void setCategory(std::int32_t mask) override { m_category = mask; }
    // Plain text is not kept: whatever is set, an empty string reads back.
    std::string plainText() const override { return {}; }
    void setPlainText(std::string) override {}
    std::string recordKey() const override { return m_recordKey; }
    void setRecordKey(std::string key) override { m_recordKey = std::move(key); }
    // Saving and removing do nothing, so a test only sees what the setters stored.
    void save() override {}
    void remove() override {}

    // Public so tests can check whether a property was written at all; only setProperty adds
    // entries.
    std::map<core::AddressProperty, core::Value> properties;

private:
    std::string m_subject;
    std::string m_displayName;
    std::optional<std::int16_t> m_preferred;
    std::optional<std::int32_t> m_category;
    std::string m_recordKey;
};

// A record with named columns.
class FakeRow : public Row {
public:
    FakeRow(std::vector<std::string> names, std::vector<core::Value> values)
        : m_names(std::move(names)), m_values(std::move(values)) {}

    // at() throws std::out_of_range for an index past the values given.
    const core::Value& value(std::size_t column) const override { return m_values.at(column); }

    ColumnResolver resolver() const {
        // The lambda captures this, so it must not be called after the FakeRow is gone. Names are
        // compared exactly and the first matching column wins; an unknown name throws
        // ColumnNotFound carrying that name.
        return [this](std::string_view name) -> std::size_t {
            for (std::size_t i = 0; i < m_names.size(); ++i) {
                if (m_names[i] == name) {
                    return i;
                }
            }
            throw core::Error(core::errors::ColumnNotFound, std::string(name));
        };
    }

private:
    std::vector<std::string> m_names;
    std::vector<core::Value> m_values;
};

} // namespace korvex::transfer::testing
