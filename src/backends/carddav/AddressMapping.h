#pragma once

#include "backends/carddav/AddressCard.h"
#include "backends/carddav/vcard/Card.h"

#include <chrono>
#include <string>

namespace korvex::carddav {

// The properties Korvex owns in a card and how they hold an AddressCard; docs/vcard-mapping.md has the
// table. Every other property of the card is foreign: Korvex keeps it and its place.
AddressCard readOwned(const vcard::Card& card);

// Writes `address` into the owned properties of `card`. A property whose value already means the
// field's text is left as it is, byte for byte. With clearMissing a field without a value removes its
// property (or empties its part of N, ORG, ADR); without it such a field leaves the card alone.
// Categories and the display name are always written. The preferred address (TEL, EMAIL) carries the
// preference mark clients show. Where a client dropped Korvex's marks, an unmarked property holding
// what `address` or `lastWritten` (what Korvex sent last, when known) has for it is taken back as
// Korvex's own instead of being joined by a copy. Returns whether the card changed; REV is not
// touched (see setRevision).
bool applyOwned(vcard::Card& card, const AddressCard& address, bool clearMissing,
                const AddressCard* lastWritten = nullptr);

// Whether a property Korvex marks is missing while the card has an unmarked one of that name: then
// what Korvex wrote last helps applyOwned tell its own.
bool missesMarks(const vcard::Card& card);

// Whether applyOwned would leave `card` as it is: then there is nothing to write.
bool sameOwned(const vcard::Card& card, const AddressCard& address, bool clearMissing);

// A new card with VERSION, PRODID, UID, REV and the owned properties of `address`.
vcard::Card newCard(const AddressCard& address, const std::string& uid, vcard::Version version,
                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Sets REV to `now` in UTC, as 20261213T131349Z.
void setRevision(vcard::Card& card, std::chrono::system_clock::time_point now);

} // namespace korvex::carddav
