#pragma once
// The .NET binary object format (MS-NRBF), as far as one class object with Int32, Single,
// Boolean and string members needs it. The writer produces what BinaryFormatter itself writes
// for such a class; the reader takes what BinaryFormatter writes and treats every other input
// as untrusted: lengths and counts are checked against the bytes left, nesting is bounded,
// and a failure is a message, never an exception or a crash.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vm::nrbf {

// A string member that holds no string.
struct Null {
    bool operator==(const Null&) const = default;
};
// A member that holds an object (another class record). Our records never do; the reader
// reports it so that the caller can refuse the stream with a precise message.
struct ObjectRef {
    std::int32_t id = 0;
    bool operator==(const ObjectRef&) const = default;
};

using Value = std::variant<Null, bool, std::int32_t, float, std::string, ObjectRef>;

struct Member {
    std::string name;
    Value value;
};

struct ClassObject {
    std::string className;   // e.g. "SaveData"
    std::string libraryName; // the assembly the class belongs to
    std::vector<Member> members;
};

struct ReadLimits {
    // A save record is a few kilobytes; a stream this large is not one.
    std::size_t maxBytes = 256 * 1024;
    // Class records nested as member values, counted from the root.
    int maxDepth = 16;
};

// Serializes `object` as the root and only object of a stream. Members holding Null are
// written as string members without a value; ObjectRef members cannot be written.
// Returns nothing (and sets `error`) when the object cannot be represented.
std::optional<std::vector<std::uint8_t>> Write(const ClassObject& object, std::string* error = nullptr);

// Reads a stream whose root object is a class named `expectedClass` and fills `out` with the
// root's members in stream order. On failure returns false, sets `error` to a readable
// reason and leaves `out` untouched.
bool Read(std::span<const std::uint8_t> bytes, std::string_view expectedClass, ClassObject& out,
          std::string& error, const ReadLimits& limits = {});

// Replaces every malformed UTF-8 sequence with U+FFFD, as .NET does when it decodes bytes.
std::string SanitizeUtf8(std::string_view text);
bool IsValidUtf8(std::string_view text);

} // namespace vm::nrbf
