/*
 * Writes one flat object as a BinaryFormatter stream and reads such streams back. Write puts out
 * the header, the library, the class description and the values in one pass. Read walks the
 * records once with a Reader, which keeps the root object's members, notes strings and class
 * descriptions by object id, and passes over the contents of other objects. References are filled
 * in after the end record, because one may come before its target. The first failure stops the
 * reading, and the caller's object is assigned only on success.
 */
#include "platform/Nrbf.h"

#include <bit>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace vm::nrbf {
namespace {

// These numbers are the record bytes in the stream itself, used by both Write and Reader, so they
// cannot be renumbered.
enum Record : std::uint8_t {
    SerializedStreamHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
    ArraySinglePrimitive = 15,
    ArraySingleObject = 16,
    ArraySingleString = 17,
};

// The declared type of a member decides how its value is stored: a TypePrimitive value follows
// bare, while the others begin with a record byte. That is why ClassRecord splits between
// PrimitiveValue and RecordValue.
enum BinaryType : std::uint8_t {
    TypePrimitive = 0,
    TypeString = 1,
    TypeObject = 2,
    TypeSystemClass = 3,
    TypeClass = 4,
    TypeObjectArray = 5,
    TypeStringArray = 6,
    TypePrimitiveArray = 7,
};

// The three kinds a root member can hold. PrimitiveSize knows more kinds so that they can be
// skipped inside other objects.
enum Primitive : std::uint8_t {
    PrimBoolean = 1,
    PrimInt32 = 8,
    PrimSingle = 11,
};

// Bytes of a fixed-size primitive, 0 for the kinds we do not read (Char and Decimal have
// variable sizes, Null and String never describe a member's value).
std::size_t PrimitiveSize(std::uint8_t type) {
    switch (type) {
    case 1: case 2: case 10: return 1;             // Boolean, Byte, SByte
    case 7: case 14: return 2;                     // Int16, UInt16
    case 8: case 11: case 15: return 4;            // Int32, Single, UInt32
    case 6: case 9: case 12: case 13: case 16: return 8; // Double, Int64, TimeSpan, DateTime, UInt64
    default: return 0;
    }
}

// Length in bytes of the well-formed UTF-8 sequence at text[i], 0 when malformed
// (overlong forms, surrogates and code points above U+10FFFF are malformed).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // The caller keeps i below text.size(): this byte is read before any length check.
    const unsigned char c = at(i);
    if (c < 0x80) return 1;
    std::size_t len;
    // The range allowed for the second byte, narrowed below for four lead bytes. E0 80 80 is
    // overlong and fails because 80 is below A0; ED A0 80 is a surrogate and fails because A0 is
    // above 9F; F4 90 would pass U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    // Starts at C2 because C0 and C1 could only begin overlong forms.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // Must come before the bytes after the first are read, as a sequence may be cut off by the end
    // of the text.
    if (text.size() - i < len) return 0;
    if (at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    return len;
}

// Appends to one growing buffer. Take moves the buffer out, so it is the last call on a Writer.
class Writer {
public:
    void Byte(std::uint8_t b) { out_.push_back(b); }
    void Int32(std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        // Lowest byte first on any machine: 300 is 0x12C and becomes 2C 01 00 00.
        for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<std::uint8_t>(u >> shift));
    }
    // Stores the bit pattern, not a rounded number: 1.0f is 0x3F800000 and becomes 00 00 80 3F.
    void Single(float f) { Int32(std::bit_cast<std::int32_t>(f)); }
    bool String(std::string_view text) {
        // Cleaned before it is measured, because each bad byte grows to three and the prefix must
        // count the bytes really written.
        const std::string clean = SanitizeUtf8(text);
        if (clean.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
        auto len = static_cast<std::uint32_t>(clean.size());
        // The length goes out in groups of seven bits, lowest first, with the high bit set while
        // more follow: 300 gives AC 02. The test is at the end so that an empty text still gets
        // its single 00.
        do {
            std::uint8_t b = len & 0x7F;
            len >>= 7;
            if (len) b |= 0x80;
            out_.push_back(b);
        } while (len);
        out_.insert(out_.end(), clean.begin(), clean.end());
        return true;
    }
    std::vector<std::uint8_t> Take() { return std::move(out_); }

private:
    std::vector<std::uint8_t> out_;
};

// The description of a class, shared by all objects that refer to it. The three vectors run in
// parallel, one entry per member.
struct ClassInfo {
    std::string name;
    std::string library;
    std::vector<std::string> memberNames;
    std::vector<std::uint8_t> binaryTypes;
    std::vector<std::uint8_t> primitiveTypes; // per member; meaningful for TypePrimitive only
};

// Good for one Run: position, tables and error are not reset. The bytes and the expected class
// name are only viewed, so they must outlive the reader.
class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, std::string_view expectedClass, const ReadLimits& limits)
        : bytes_(bytes), expected_(expectedClass), limits_(limits) {}

    bool Run(ClassObject& out, std::string& error) {
        if (!Stream()) {
            error = error_;
            return false;
        }
        out = std::move(root_);
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::string_view expected_;
    ReadLimits limits_;
    std::size_t pos_ = 0;
    std::string error_;

    std::int32_t rootId_ = 0;
    bool haveRoot_ = false;
    ClassObject root_;
    std::unordered_map<std::int32_t, std::string> libraries_;
    // Has an entry for each class object, not only for the first of a class, so Finish can also
    // use it to tell whether an id is an object.
    std::unordered_map<std::int32_t, std::shared_ptr<const ClassInfo>> classes_; // by object id
    std::unordered_map<std::int32_t, std::string> strings_;                      // by object id
    // Strings and class objects share this one set of ids; library ids are checked apart from it,
    // in libraries_.
    std::unordered_set<std::int32_t> ids_;
    struct PendingRef {
        std::int32_t id = 0;
        std::int32_t member; // index in the root's members, or -1 outside the root
    };
    std::vector<PendingRef> refs_;

    // Cannot wrap below zero, because the position is moved on only after a check that the bytes
    // are there. New reading code must keep to that.
    std::size_t Left() const { return bytes_.size() - pos_; }

    // Keeps the first message, the one nearest the cause, and returns false so that callers can
    // return its result directly. The position is where reading stood, which may be just past the
    // bad value.
    bool Fail(const std::string& what) {
        if (error_.empty()) error_ = what + " (at byte " + std::to_string(pos_) + ")";
        return false;
    }

    bool Byte(std::uint8_t& b, const char* what) {
        if (Left() < 1) return Fail(std::string("the stream ends inside ") + what);
        b = bytes_[pos_++];
        return true;
    }

    bool Int32(std::int32_t& v, const char* what) {
        if (Left() < 4) return Fail(std::string("the stream ends inside ") + what);
        std::uint32_t u = 0;
        // Each byte is widened to unsigned before the shift, since a byte of 0x80 or more moved up
        // by 24 does not fit in an int.
        for (int k = 0; k < 4; ++k) u |= static_cast<std::uint32_t>(bytes_[pos_ + k]) << (8 * k);
        pos_ += 4;
        v = static_cast<std::int32_t>(u);
        return true;
    }

    bool Skip(std::size_t n, const char* what) {
        if (Left() < n) return Fail(std::string("the stream ends inside ") + what);
        pos_ += n;
        return true;
    }

    bool String(std::string& s, const char* what) {
        std::uint32_t len = 0;
        for (int k = 0;; ++k) {
            std::uint8_t b = 0;
            if (!Byte(b, what)) return false;
            // The fifth byte holds bits 28 and up, so at most 7 keeps the length within
            // 2147483647. A set continuation bit also exceeds 7, which ends the loop here at the
            // latest.
            if (k == 4 && b > 0x07) return Fail(std::string("bad length prefix of ") + what);
            len |= static_cast<std::uint32_t>(b & 0x7F) << (7 * k);
            if (!(b & 0x80)) break;
        }
        // Compared with what is left before anything is copied, so a huge claimed length fails
        // without taking memory for it.
        if (len > Left())
            return Fail(std::string("a length of ") + std::to_string(len) + " bytes for " + what +
                        " runs past the end of the stream");
        std::string_view text(reinterpret_cast<const char*>(bytes_.data() + pos_), len);
        if (!IsValidUtf8(text)) return Fail(std::string(what) + " is not valid UTF-8");
        s.assign(text);
        pos_ += len;
        return true;
    }

    bool NewId(std::int32_t id) {
        if (!ids_.insert(id).second) return Fail("object id " + std::to_string(id) + " is used twice");
        return true;
    }

    bool Stream() {
        if (bytes_.empty()) return Fail("the stream is empty");
        if (bytes_.size() > limits_.maxBytes)
            return Fail("the stream has " + std::to_string(bytes_.size()) + " bytes, more than a save record can have");
        std::uint8_t type = 0;
        std::int32_t headerId = 0, major = 0, minor = 0;
        if (!Byte(type, "the header")) return false;
        if (type != SerializedStreamHeader) return Fail("the stream does not start with a header");
        if (!Int32(rootId_, "the header") || !Int32(headerId, "the header") || !Int32(major, "the header") ||
            !Int32(minor, "the header"))
            return false;
        // Write puts out 1 and 0 here. The header id before them is read to move on, but not
        // checked.
        if (major != 1 || minor != 0)
            return Fail("unsupported format version " + std::to_string(major) + "." + std::to_string(minor));

        // Each turn uses up at least one byte, so the loop ends by the end record, a failure or
        // the end of the bytes.
        for (;;) {
            if (Left() == 0) return Fail("the stream ends before its end record");
            type = bytes_[pos_++];
            if (type == MessageEnd) break;
            if (!TopLevelRecord(type)) return false;
        }
        if (Left() != 0) return Fail("unexpected bytes after the end record");
        return Finish();
    }

    bool TopLevelRecord(std::uint8_t type) {
        switch (type) {
        case BinaryLibrary:
            return Library();
        case ClassWithId:
        case SystemClassWithMembersAndTypes:
        // Objects here stand outside any member, so nesting starts at 0. The id is not needed,
        // because ClassRecord has already registered it.
        case ClassWithMembersAndTypes: {
            std::int32_t id = 0;
            return ClassRecord(type, 0, id);
        }
        case BinaryObjectString: {
            // The text is not lost: StringObject also files it under its id, where a reference can
            // find it.
            std::string unused;
            return StringObject(unused);
        }
        default:
            return Unexpected(type);
        }
    }

    // Only chooses the message; the result is false in every case.
    bool Unexpected(std::uint8_t type) {
        switch (type) {
        case SystemClassWithMembers:
        case ClassWithMembers:
            return Fail("class records without member types are not supported");
        case BinaryArray:
        case ArraySinglePrimitive:
        case ArraySingleObject:
        case ArraySingleString:
            return Fail("arrays are not supported");
        default:
            return Fail("unexpected record type " + std::to_string(type));
        }
    }

    bool Library() {
        std::int32_t id = 0;
        std::string name;
        if (!Int32(id, "a library record") || !String(name, "a library name")) return false;
        if (!libraries_.emplace(id, std::move(name)).second)
            return Fail("library id " + std::to_string(id) + " is used twice");
        return true;
    }

    bool StringObject(std::string& value) {
        std::int32_t id = 0;
        if (!Int32(id, "a string record") || !String(value, "a string value") || !NewId(id)) return false;
        strings_.emplace(id, value);
        return true;
    }

    // Reads the parts in stream order: class name, member count, all names, all type bytes, then
    // the extra data that some types carry, and last the library id. Leaving out any part would
    // shift all reading after it.
    bool Metadata(std::uint8_t type, ClassInfo& info) {
        std::int32_t count = 0;
        if (!String(info.name, "a class name") || !Int32(count, "a member count")) return false;
        // Every member takes at least a name length and a type byte.
        if (count < 0 || static_cast<std::size_t>(count) > Left() / 2)
            return Fail("member count " + std::to_string(count) + " of class '" + info.name +
                        "' does not fit in the stream");
        const auto n = static_cast<std::size_t>(count);
        // Grown name by name: storage follows the names actually present, not the count.
        for (std::size_t i = 0; i < n; ++i) {
            std::string name;
            if (!String(name, "a member name")) return false;
            info.memberNames.push_back(std::move(name));
        }
        if (Left() < n) return Fail("the stream ends inside the member types");
        // The type bytes stand together ahead of the extra data, so they are copied as a block and
        // the loop below then reads what each type adds.
        info.binaryTypes.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
        info.primitiveTypes.assign(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const std::string& member = info.memberNames[i];
            switch (info.binaryTypes[i]) {
            case TypePrimitive:
                if (!Byte(info.primitiveTypes[i], "the member types")) return false;
                if (PrimitiveSize(info.primitiveTypes[i]) == 0)
                    return Fail("member '" + member + "' has unsupported primitive type " +
                                std::to_string(info.primitiveTypes[i]));
                break;
            case TypeString:
            case TypeObject:
                break;
            case TypeSystemClass: {
                // Read only to move past it; the object found later is not compared with this
                // name.
                std::string cls;
                if (!String(cls, "a member class name")) return false;
                break;
            }
            case TypeClass: {
                std::string cls;
                std::int32_t lib = 0;
                if (!String(cls, "a member class name") || !Int32(lib, "a member library id")) return false;
                if (!libraries_.count(lib)) return Fail("member '" + member + "' names an unknown library");
                break;
            }
            case TypeObjectArray:
            case TypeStringArray:
            case TypePrimitiveArray:
                return Fail("member '" + member + "' is an array; arrays are not supported");
            default:
                return Fail("member '" + member + "' has unknown type " + std::to_string(info.binaryTypes[i]));
            }
        }
        // A system class carries no library id, so reading one would eat the first bytes of its
        // values; it gets the fixed name instead.
        if (type == ClassWithMembersAndTypes) {
            std::int32_t lib = 0;
            if (!Int32(lib, "a class library id")) return false;
            auto it = libraries_.find(lib);
            if (it == libraries_.end()) return Fail("class '" + info.name + "' names an unknown library");
            info.library = it->second;
        } else {
            info.library = "mscorlib";
        }
        return true;
    }

    bool ClassRecord(std::uint8_t type, int depth, std::int32_t& id) {
        // ClassRecord and RecordValue call each other for nested objects, so this bounds the
        // recursion. With maxDepth 2, an object two levels below a top one is still read and the
        // third level fails.
        if (depth > limits_.maxDepth) return Fail("objects are nested too deeply");
        std::shared_ptr<const ClassInfo> info;
        if (!Int32(id, "a class record")) return false;
        // A repeat of a known class names an earlier object and carries no description; that
        // object's description is shared.
        if (type == ClassWithId) {
            std::int32_t metadataId = 0;
            if (!Int32(metadataId, "a class record")) return false;
            auto it = classes_.find(metadataId);
            if (it == classes_.end())
                return Fail("class record refers to unknown object " + std::to_string(metadataId));
            info = it->second;
        } else {
            auto fresh = std::make_shared<ClassInfo>();
            if (!Metadata(type, *fresh)) return false;
            info = std::move(fresh);
        }
        if (!NewId(id)) return false;
        // Registered before the members are read, so that an object nested in this one can already
        // refer to its description.
        classes_.emplace(id, info);

        // Stays null for objects other than the root. Their values are still read, to move past
        // them, but go into a throwaway.
        ClassObject* store = nullptr;
        if (id == rootId_) {
            if (info->name != expected_)
                return Fail("the stream holds a '" + info->name + "', not a '" + std::string(expected_) + "'");
            haveRoot_ = true;
            root_.className = info->name;
            root_.libraryName = info->library;
            // Sized once, before any member is read. Ids are unique, so this runs only once and
            // the references into the members stay valid through the recursion below.
            root_.members.resize(info->memberNames.size());
            store = &root_;
        }
        for (std::size_t i = 0; i < info->memberNames.size(); ++i) {
            Value unused;
            Value& value = store ? store->members[i].value : unused;
            if (store) store->members[i].name = info->memberNames[i];
            // -1 tells RecordValue and Finish that the value belongs to no root member, so a
            // reference there is checked but not stored.
            const auto member = store ? static_cast<std::int32_t>(i) : -1;
            const bool ok = info->binaryTypes[i] == TypePrimitive
                                ? PrimitiveValue(info->primitiveTypes[i], info->memberNames[i], store != nullptr, value)
                                : RecordValue(info->binaryTypes[i], info->memberNames[i], depth, member, value);
            if (!ok) return false;
        }
        return true;
    }

    // Reads a primitive of `type`; the root object keeps only the kinds a record can hold.
    bool PrimitiveValue(std::uint8_t type, const std::string& member, bool keep, Value& value) {
        std::uint8_t b = 0;
        std::int32_t i = 0;
        switch (type) {
        case PrimBoolean:
            if (!Byte(b, "a member value")) return false;
            value = b != 0;
            return true;
        case PrimInt32:
            if (!Int32(i, "a member value")) return false;
            value = i;
            return true;
        case PrimSingle:
            if (!Int32(i, "a member value")) return false;
            value = std::bit_cast<float>(i);
            return true;
        default:
            if (keep)
                return Fail("member '" + member + "' has primitive type " + std::to_string(type) +
                            "; only Int32, Single and Boolean are read");
            // The size is not 0 here, because both callers have refused such types. A Double in a
            // nested object is thus passed over by 8 bytes, while one in the root fails above.
            return Skip(PrimitiveSize(type), "a member value");
        }
    }

    bool RecordValue(std::uint8_t binaryType, const std::string& member, int depth, std::int32_t memberIndex,
                     Value& value) {
        // Loops because library records may precede the value; every other record ends the call.
        for (;;) {
            std::uint8_t type = 0;
            if (!Byte(type, "a member value")) return false;
            switch (type) {
            case BinaryLibrary: // may come just before the object that first uses it
                if (!Library()) return false;
                continue;
            case BinaryObjectString: {
                if (binaryType != TypeString && binaryType != TypeObject)
                    return Fail("member '" + member + "' holds a string where an object belongs");
                std::string s;
                if (!StringObject(s)) return false;
                value = std::move(s);
                return true;
            }
            case MemberReference: {
                std::int32_t id = 0;
                if (!Int32(id, "a reference")) return false;
                // The target may come later in the stream, so the member holds Null until Finish
                // looks the id up.
                refs_.push_back({id, memberIndex});
                value = Null{};
                return true;
            }
            case ObjectNull:
                value = Null{};
                return true;
            case MemberPrimitiveTyped: {
                // A boxed value brings its own type byte, and only a member declared as a plain
                // object may hold one.
                if (binaryType != TypeObject)
                    return Fail("member '" + member + "' holds a boxed value where none belongs");
                std::uint8_t prim = 0;
                if (!Byte(prim, "a boxed value")) return false;
                if (PrimitiveSize(prim) == 0) return Fail("member '" + member + "' holds an unsupported boxed value");
                return PrimitiveValue(prim, member, memberIndex >= 0, value);
            }
            case ClassWithId:
            case SystemClassWithMembersAndTypes:
            case ClassWithMembersAndTypes: {
                if (binaryType == TypeString) return Fail("member '" + member + "' holds an object where a string belongs");
                std::int32_t id = 0;
                if (!ClassRecord(type, depth + 1, id)) return false;
                // Only the id is kept: the contents of a nested object are not handed to the
                // caller.
                value = ObjectRef{id};
                return true;
            }
            case ObjectNullMultiple256:
            case ObjectNullMultiple:
                return Fail("runs of nulls belong only in arrays");
            default:
                return Unexpected(type);
            }
        }
    }

    bool Finish() {
        if (!haveRoot_) {
            if (strings_.count(rootId_)) return Fail("the stream holds a string, not a '" + std::string(expected_) + "'");
            return Fail("the stream holds no root object");
        }
        // References outside the root are checked too, so a dangling one anywhere fails the whole
        // read. An id is either a string or an object, not both, since NewId lets each be used
        // once.
        for (const PendingRef& ref : refs_) {
            auto s = strings_.find(ref.id);
            const bool isObject = classes_.count(ref.id) != 0;
            if (s == strings_.end() && !isObject)
                return Fail("a reference to object " + std::to_string(ref.id) + ", which is not in the stream");
            if (ref.member < 0) continue;
            Value& value = root_.members[static_cast<std::size_t>(ref.member)].value;
            if (s != strings_.end())
                value = s->second;
            else
                value = ObjectRef{ref.id};
        }
        return true;
    }
};

} // namespace

// Steps from sequence to sequence, so a byte is judged only as part of its character. An empty
// text is valid.
bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = Utf8SequenceLength(text, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string SanitizeUtf8(std::string_view text) {
    if (IsValidUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = Utf8SequenceLength(text, i);
        if (len == 0) {
            // U+FFFD, once per bad byte, after which the next byte is tried as a new start. A text
            // ending in the cut-off pair E2 82 therefore gets two of them.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

// Takes flat objects only: a member that holds an ObjectRef makes it fail. `error` may be null,
// and on failure no partial bytes are returned.
std::optional<std::vector<std::uint8_t>> Write(const ClassObject& object, std::string* error) {
    auto fail = [&](const std::string& what) -> std::optional<std::vector<std::uint8_t>> {
        if (error) *error = what;
        return std::nullopt;
    };
    if (object.members.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return fail("too many members");

    // The ids BinaryFormatter hands out for a lone object: 1 for the object, 2 for its
    // library, then one per string in member order.
    constexpr std::int32_t kObjectId = 1, kLibraryId = 2;
    Writer w;
    w.Byte(SerializedStreamHeader);
    // Four numbers in the order Stream reads them: root id, header id, major and minor version.
    // The root id must match the id in the class record, or the reader finds no root.
    w.Int32(kObjectId);
    w.Int32(-1);
    w.Int32(1);
    w.Int32(0);

    w.Byte(BinaryLibrary);
    w.Int32(kLibraryId);
    if (!w.String(object.libraryName)) return fail("the library name is too long");

    w.Byte(ClassWithMembersAndTypes);
    w.Int32(kObjectId);
    if (!w.String(object.className)) return fail("the class name is too long");
    w.Int32(static_cast<std::int32_t>(object.members.size()));
    // Names, types and primitive kinds each get a loop of their own, because the format stores
    // them as three separate runs rather than member by member.
    for (const Member& m : object.members)
        if (!w.String(m.name)) return fail("a member name is too long");
    for (const Member& m : object.members) {
        if (std::holds_alternative<ObjectRef>(m.value)) return fail("member '" + m.name + "' holds an object");
        // A null has no type of its own, so its member is declared as a string and later written
        // as ObjectNull, which reads back as Null.
        const bool text = std::holds_alternative<std::string>(m.value) || std::holds_alternative<Null>(m.value);
        w.Byte(text ? TypeString : TypePrimitive);
    }
    // Strings and nulls add no byte here, just as Metadata reads none for TypeString.
    for (const Member& m : object.members) {
        if (std::holds_alternative<bool>(m.value)) w.Byte(PrimBoolean);
        if (std::holds_alternative<std::int32_t>(m.value)) w.Byte(PrimInt32);
        if (std::holds_alternative<float>(m.value)) w.Byte(PrimSingle);
    }
    w.Int32(kLibraryId);

    // For the members 7, "a", null, "b" the texts get the ids 3 and 4. Equal texts are written
    // again under new ids, not as references.
    std::int32_t nextId = kLibraryId + 1;
    for (const Member& m : object.members) {
        if (const bool* b = std::get_if<bool>(&m.value)) {
            // Primitive values go out bare, without a record byte, because the description above
            // already gives their kind.
            w.Byte(*b ? 1 : 0);
        } else if (const std::int32_t* i = std::get_if<std::int32_t>(&m.value)) {
            w.Int32(*i);
        } else if (const float* f = std::get_if<float>(&m.value)) {
            w.Single(*f);
        } else if (const std::string* s = std::get_if<std::string>(&m.value)) {
            w.Byte(BinaryObjectString);
            w.Int32(nextId++);
            if (!w.String(*s)) return fail("member '" + m.name + "' is too long");
        } else {
            w.Byte(ObjectNull);
        }
    }
    w.Byte(MessageEnd);
    return w.Take();
}

bool Read(std::span<const std::uint8_t> bytes, std::string_view expectedClass, ClassObject& out, std::string& error,
          const ReadLimits& limits) {
    // A new reader for each call, so no ids or errors carry over. On failure `out` keeps its old
    // contents, and on success `error` is left as it was.
    Reader reader(bytes, expectedClass, limits);
    return reader.Run(out, error);
}

} // namespace vm::nrbf
