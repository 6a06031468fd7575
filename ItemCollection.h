#pragma once

#include "archive/Item.h"
#include "archive/ItemKind.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvex::archive {

// Every item of an archive: zero-based indexes in creation order that stay stable for as long as the
// collection is used, also after remove() of one of its items.
class ItemCollection {
public:
    virtual ~ItemCollection() = default;

    virtual std::int64_t count() const = 0;
    virtual std::unique_ptr<Item> item(std::int64_t index) const = 0;
    virtual std::unique_ptr<Item> newItem(ItemKind kind) = 0;

    // Bulk reading. A run matches every source record against every item, so it reads the whole
    // archive before it writes. These hooks give the same answers as item(i) for each i; a backend may
    // override them to read everything in one pass instead of item by item.
    struct SubjectsAndKeys {
        std::vector<std::string> subjects;
        std::vector<std::string> recordKeys;
    };
    // Every subject in index order.
    virtual std::vector<std::string> subjects() const;
    // Every subject and every record key, both in index order.
    virtual SubjectsAndKeys subjectsAndRecordKeys() const;
    // The item at `index` to be overwritten, where subjectsAndRecordKeys found an address item with a
    // record key: a backend may hand it over without reading it again, and an item removed since then
    // shows when it is saved.
    virtual std::unique_ptr<Item> keyedItem(std::int64_t index) const { return item(index); }
};

} // namespace korvex::archive
