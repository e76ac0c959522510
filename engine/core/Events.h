#pragma once
// The events log (--events FILE): one JSON object per line, each with t (game seconds), frame and event.
// Callers name their fields as a list of {name, value}; only Events.cpp sees the JSON library, so
// this header stays light for the many files that report something.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vm::Events {

// One field's value: a flag, a number, a text or a list of values. Numbers keep their kind (a
// float is written as the double it widens to, an integer as an integer), as the log always had.
class Value {
public:
    enum class Kind : std::uint8_t { Bool, Int, Unsigned, Float, Text, List };

    Value(bool b) : kind_(Kind::Bool), bool_(b) {}
    template <std::signed_integral T>
    Value(T v) : kind_(Kind::Int), int_(v) {}
    template <std::unsigned_integral T>
        requires(!std::same_as<T, bool>)
    Value(T v) : kind_(Kind::Unsigned), unsigned_(v) {}
    template <std::floating_point T>
    Value(T v) : kind_(Kind::Float), float_(static_cast<double>(v)) {}
    Value(const char* s) : kind_(Kind::Text), text_(s ? s : "") {}
    Value(std::string_view s) : kind_(Kind::Text), text_(s) {}
    Value(std::string s) : kind_(Kind::Text), text_(std::move(s)) {}

    template <class T>
    Value(const std::vector<T>& items) : kind_(Kind::List), list_(items.begin(), items.end()) {}
    // A JSON array: Value::List({1, 2, 3}).
    static Value List(std::initializer_list<Value> items) {
        Value v{false};
        v.kind_ = Kind::List;
        v.list_.assign(items.begin(), items.end());
        return v;
    }

    Kind kind() const { return kind_; }
    bool asBool() const { return bool_; }
    std::int64_t asInt() const { return int_; }
    std::uint64_t asUnsigned() const { return unsigned_; }
    double asFloat() const { return float_; }
    const std::string& asText() const { return text_; }
    const std::vector<Value>& asList() const { return list_; }

private:
    Kind kind_;
    bool bool_ = false;
    std::int64_t int_ = 0;
    std::uint64_t unsigned_ = 0;
    double float_ = 0;
    std::string text_;
    std::vector<Value> list_;
};

struct Field {
    std::string_view name; // names are literals at the call sites
    Value value;
};
// A list of fields built over several statements (a field that only some lines have).
using Fields = std::vector<Field>;

bool Open(const std::string& path); // false (and a log line) when the file can't be written
// False (after one log line) when any line could not be written or the file not closed.
bool Close();
bool IsOpen();
// Lines are written at once and reach the file at the end of the frame (EndFrame) or on Close.
// A name given twice keeps its first value.
void Emit(std::string_view event, std::initializer_list<Field> fields = {});
void Emit(std::string_view event, const Fields& fields);
// Flushes what this frame emitted; the engine calls it once at the end of every frame.
void EndFrame();
// Tests read the lines as JSON without a file: EventsListener.h.
} // namespace vm::Events
