#pragma once

#include "david/DavidServer.h"
#include "transfer/Row.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <map>
#include <vector>

namespace korvex::transfer::testing {

// An item that only remembers what was written to it.
class FakeItem : public david::Item {
public:
    david::ItemKind Kind() const override { return david::ItemKind::Address; }
    std::string Subject() const override { return m_subject; }
    void SetSubject(std::string subject) override { m_subject = std::move(subject); }
    std::string DisplayName() const override { return m_displayName; }
    void SetDisplayName(std::string name) override { m_displayName = std::move(name); }
    core::Value Property(core::AddressProperty property) const override {
        const auto it = properties.find(property);
        return it == properties.end() ? core::Value() : it->second;
    }
    void SetProperty(core::AddressProperty property, core::Value value) override {
        properties[property] = std::move(value);
    }
    std::optional<std::int16_t> PreferredType() const override { return m_preferred; }
    void SetPreferredType(std::int16_t code) override { m_preferred = code; }
    std::optional<std::int32_t> Category() const override { return m_category; }
    void SetCategory(std::int32_t mask) override { m_category = mask; }
    std::string PlainText() const override { return {}; }
    void SetPlainText(std::string) override {}
    std::string RecordKey() const override { return m_recordKey; }
    void SetRecordKey(std::string key) override { m_recordKey = std::move(key); }
    void Save() override {}
    void Delete() override {}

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

    const core::Value& value(std::size_t column) const override { return m_values.at(column); }

    ColumnResolver resolver() const {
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
