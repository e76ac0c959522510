/*
 * Appends records to one byte vector, each call returning the builder so that a stream reads as a
 * chain. Ids, order and lengths are not checked, which lets tests build broken streams as easily
 * as valid ones. In a valid stream Header comes first, Library precedes the class that names it,
 * the member values directly follow Class, and End closes.
 */
#pragma once
// Writes MS-NRBF records by hand, for streams that no writer of ours would make.
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct NrbfBuilder {
    std::vector<std::uint8_t> bytes;

    NrbfBuilder& U8(std::uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    NrbfBuilder& I32(std::int32_t v) {
        // Least significant byte first: 1 becomes 01 00 00 00. The unsigned cast makes -1 come out
        // as four FF bytes.
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * k)));
        return *this;
    }
    NrbfBuilder& F32(float v) { return I32(std::bit_cast<std::int32_t>(v)); }
    // A string with its 7-bit length prefix; `length` overrides the true length.
    NrbfBuilder& Str(std::string_view s, std::int64_t length = -1) {
        // An overriding length changes the prefix alone; the bytes of `s` still follow in full.
        auto n = static_cast<std::uint32_t>(length < 0 ? static_cast<std::int64_t>(s.size()) : length);
        do {
            // Seven bits at a time, low bits first, with the top bit set while more follow: 300
            // becomes AC 02. The loop body runs at least once, so length 0 still gets its byte.
            std::uint8_t b = n & 0x7F;
            n >>= 7;
            if (n) b |= 0x80;
            bytes.push_back(b);
        } while (n);
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    NrbfBuilder& Header(std::int32_t rootId = 1, std::int32_t major = 1, std::int32_t minor = 0) {
        return U8(0).I32(rootId).I32(-1).I32(major).I32(minor);
    }
    NrbfBuilder& Library(std::int32_t id = 2, std::string_view name = "Peer, Version=0.0.0.0") {
        return U8(12).I32(id).Str(name);
    }
    NrbfBuilder& End() { return U8(11); }

    struct MemberType {
        std::string name;
        std::uint8_t binaryType; // 0 primitive, 1 string, 2 object, 4 class ...
        std::uint8_t primitive = 0;
    };
    // ClassWithMembersAndTypes up to the member values.
    NrbfBuilder& Class(std::int32_t id, std::string_view name, const std::vector<MemberType>& members,
                       std::int32_t library = 2) {
        U8(5).I32(id).Str(name).I32(static_cast<std::int32_t>(members.size()));
        // The format groups metadata by sort, not by member: first the names, then the type bytes,
        // then the extra details that some types need. Merging the loops would break any class
        // with two or more members.
        for (const auto& m : members) Str(m.name);
        for (const auto& m : members) U8(m.binaryType);
        for (const auto& m : members) {
            if (m.binaryType == 0 || m.binaryType == 7) U8(m.primitive);
            if (m.binaryType == 3) Str("System.Object");
            if (m.binaryType == 4) Str("Other").I32(library);
        }
        return I32(library);
    }
    NrbfBuilder& String(std::int32_t id, std::string_view value) { return U8(6).I32(id).Str(value); }
    NrbfBuilder& Reference(std::int32_t id) { return U8(9).I32(id); }
    NrbfBuilder& Null() { return U8(10); }
};
