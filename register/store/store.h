#pragma once

// The kept register: an append-only journal of what happens to each sealed source (received,
// moved, leak-tested, transferred, ...). Nothing written is ever changed: a wrong event is
// corrected or voided by a later event that names it. The state of any day is folded from the
// events (fold.h); categories are never stored.
//
// Store is what a backend implements: the SQLite register file (sqlite_store.h) and, later, a
// regulator's registry on a database server. Everything above it (the events' rules, their hash
// chain, the fold, the commands) is shared, so both backends keep the same events the same way.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovrin::store {

// What happened to a source. A transfer, disposal, loss or theft ends custody; a receipt or a
// recovery opens it.
enum class Kind {
    receive,
    move,
    leakTest,
    inventoryCheck,
    status,
    transfer,
    dispose,
    lost,
    stolen,
    recovered,
    correct, // changes fields of an earlier event of the same source
    voided,  // says that an earlier event of the same source never happened
    note,
};
inline constexpr std::array<std::string_view, 13> kindNames{
    "receive", "move",   "leak-test", "inventory-check", "status", "transfer", "dispose",
    "lost",    "stolen", "recovered", "correct",         "void",   "note"};
std::optional<Kind> kindNamed(std::string_view name);
std::string_view nameOf(Kind kind);

// The fields an event may carry, under the inventory's column names where it has them.
enum class Field {
    radionuclide,
    activity,
    unit,
    manufactured, // the date the activity refers to, yyyy-mm-dd when it could be read
    location,
    status, // in use, in storage
    lastLeakTest,
    leakTestInterval,
    lastInventory,
    inventoryInterval,
    workingLife,
    device,
    make,
    model,
    serial,
    receivedFrom,
    outcome,  // of a leak test: pass, fail
    resultBq, // of a leak test
    tester,
    found, // of an inventory check: present, missing
    to,    // the recipient of a transfer
    licence,
    method, // of a disposal
    facility,
    text, // of a note
};
inline constexpr std::array<std::string_view, 25> fieldNames{"radionuclide",
                                                             "activity",
                                                             "unit",
                                                             "manufactured",
                                                             "location",
                                                             "status",
                                                             "last_leak_test",
                                                             "leak_test_interval",
                                                             "last_inventory",
                                                             "inventory_interval",
                                                             "working_life",
                                                             "device",
                                                             "make",
                                                             "model",
                                                             "serial",
                                                             "received_from",
                                                             "outcome",
                                                             "result_bq",
                                                             "tester",
                                                             "found",
                                                             "to",
                                                             "licence",
                                                             "method",
                                                             "facility",
                                                             "text"};
std::optional<Field> fieldNamed(std::string_view name);
std::string_view nameOf(Field field);

// An event's fields by Field; an empty text is a field not given (an empty value never clears
// one).
using FieldValues = std::array<std::string, fieldNames.size()>;

using Hash = std::array<unsigned char, 32>; // SHA-256

struct Event {
    std::uint64_t seq = 0; // 1, 2, 3, ... without gaps; given by the store
    std::string source;    // the source's id
    Kind kind = Kind::note;
    std::chrono::year_month_day on{};      // the day it happened; counts from the start of that day
    std::chrono::sys_seconds recordedAt{}; // UTC, given by the store from the injected clock
    std::string by;                        // who recorded it
    std::string reason;                    // required for correct and void
    std::string document;                  // a certificate, a manifest, ...
    std::uint64_t target = 0;              // correct and void: the event they name; 0 otherwise
    FieldValues values;                    // correct: the new values of the fields it changes
    FieldValues previous;                  // correct: the old values of those fields
    Hash hash{}; // SHA-256 of the previous event's hash and of this event (chain.h)

    const std::string& operator[](Field field) const {
        return values[static_cast<std::size_t>(field)];
    }
    std::string& operator[](Field field) { return values[static_cast<std::size_t>(field)]; }
};

// An event as the as-of fold reads it, and no more: its fields' values in one text, each found by
// its place there. The as-of of a large register reads every event: one text is filled, and its
// room kept from one event to the next, where twenty-five would be.
struct FoldedEvent {
    struct Place {
        std::size_t start = 0;
        std::size_t size = 0; // 0: not given
    };
    std::uint64_t seq = 0;
    std::string source;
    Kind kind = Kind::note;
    std::chrono::year_month_day on{};
    std::uint64_t target = 0;
    std::string text;                                 // holds the values given
    std::array<Place, fieldNames.size()> places{};    // each field's value in text
    std::string_view value(std::size_t field) const { // its value; empty when not given
        return {text.data() + places[field].start, places[field].size};
    }
    std::string_view operator[](Field field) const {
        return value(static_cast<std::size_t>(field));
    }
    // Forgets every value, keeping the text's room.
    void clearValues() {
        text.clear();
        places.fill({});
    }
    // Sets a field to the text appended since start: the value read last.
    void placeFrom(std::size_t field, std::size_t start) {
        places[field] = {start, text.size() - start};
    }
};

// The last event of a register: seq 0 and a hash of zeros when it has none.
struct Head {
    std::uint64_t seq = 0;
    Hash hash{};
};

// Who keeps the register, as init recorded it.
struct Holder {
    std::string name;
    std::string licence;
};

// Events one at a time. The event returned is the caller's until the next call, to read or to
// take (swap it away: the cursor fills whatever it finds there next time).
class EventCursor {
public:
    virtual ~EventCursor() = default;
    // The next event; none at the end or on an error (error() then says why).
    virtual Event* next() = 0;
    virtual std::string error() const = 0;
    // The next event as the fold reads it, into event, whose room is kept from one call to the
    // next; false at the end or on an error. A backend that can read that much alone, faster,
    // gives it so; by default, the event next() gives.
    virtual bool nextFolded(FoldedEvent& event);
};

// Every event the cursor gives, in its order; false, with why, when they cannot all be read.
inline bool readAll(EventCursor& cursor, std::vector<Event>& events, std::string& error) {
    events.clear();
    while (const Event* event = cursor.next())
        events.push_back(*event);
    error = cursor.error();
    return error.empty();
}

// A cursor that gives nothing but why: a backend's answer to a read it could not begin.
class FailedCursor final : public EventCursor {
public:
    explicit FailedCursor(std::string error)
        : error_(std::move(error)) {}
    Event* next() override { return nullptr; }
    std::string error() const override { return error_; }

private:
    std::string error_;
};

// Which events a cursor gives.
struct EventFilter {
    std::optional<std::string> source;                    // one source's events only
    std::optional<std::chrono::sys_seconds> recordedUpTo; // inclusive: --known-at
};

// One write: every event appended in it lands, or none does (a process killed halfway leaves
// the register as it was). Destroying it without commit() rolls it back. Writers take turns:
// beginning one waits for another writer to finish, up to a timeout.
class Transaction {
public:
    virtual ~Transaction() = default;
    // Gives the event its seq, recordedAt (the moment the transaction began with) and hash, and
    // appends it. The moments of a register never go back: a write whose moment is before the
    // last event's is refused when it begins, so that the events known at any moment are the
    // journal up to one event. False on an error (error() says why); the transaction is then to be
    // dropped.
    virtual bool append(Event& event) = 0;
    // The events of one source in seq order, those appended in this transaction included. One
    // such cursor at a time: the next call ends the one before.
    virtual std::unique_ptr<EventCursor> eventsOf(std::string_view source) = 0;
    // Every event grouped by source in the byte order of their ids, each source's in seq order.
    virtual std::unique_ptr<EventCursor> eventsBySource() = 0;
    // Notes that the source was met in this write, for the write's own bookkeeping (an import's
    // ids: twice, or held and absent): the row it was first met on, or none when this is the
    // first time.
    virtual std::optional<std::uint64_t> meet(std::string_view source, std::uint64_t row) = 0;
    virtual bool met(std::string_view source) = 0;
    virtual Head head() const = 0;
    virtual bool commit() = 0;
    virtual std::string error() const = 0;
};

// An open register.
class Store {
public:
    virtual ~Store() = default;
    virtual const Holder& holder() const = 0;
    // The last event recorded up to the moment (inclusive; none: the last of all), as a report
    // read as known at that moment names it; none on an error.
    virtual std::optional<Head> head(std::optional<std::chrono::sys_seconds> recordedUpTo) = 0;
    // Every event the filter keeps, in seq order.
    virtual std::unique_ptr<EventCursor> events(const EventFilter& filter) = 0;
    // Every event the filter keeps, grouped by source in the byte order of their ids, each
    // source's in seq order: what the as-of fold reads, one source at a time. Only what a fold
    // reads is sure to be given: seq, source, kind, day, target and fields; who recorded an
    // event, why, its document, moment, hash and a correction's old values may be left empty.
    virtual std::unique_ptr<EventCursor> eventsBySource(const EventFilter& filter) = 0;
    // Starts a write whose events are recorded at now. None on an error (busy past the timeout,
    // read-only file, ...).
    virtual std::unique_ptr<Transaction> beginWrite(std::chrono::sys_seconds now) = 0;
    // The backend's own check of its storage (not of the chain): empty when sound, else one line.
    virtual std::string checkStorage() = 0;
    virtual std::string error() const = 0;
};

enum class Access { read, write };

struct Opening {
    std::unique_ptr<Store> store; // none when refused
    std::string error;            // one line, naming the register, when refused
};

// The register at a location, whichever backend keeps it (a register file's path, or a
// registry's connection: open_store.cpp): the commands and the run open registers only through
// these, so that a backend is chosen by its location alone.
//
// Opens the register; for Access::write, refuses one that cannot be written. Never creates one.
Opening openStore(const std::string& location, Access access);
// Creates a new register for the holder, recording when; refuses a location that holds one (or
// anything else) already. Empty on success, else one line.
std::string createStore(const std::string& location, const Holder& holder,
                        std::chrono::sys_seconds now);
// Whether the run's input names a register rather than an inventory file.
bool isStoreLocation(const std::string& input);
// A location as a message quotes it: a file's path, or a registry's connection with any
// password in it hidden ('postgresql://ann:***@host/registry'), since messages end up in logs
// and on screens.
std::string shownLocation(std::string_view location);

} // namespace dovrin::store
