/*
 * Turns a recorded round into the bytes of a replay file and back, and reads and writes such files
 * on disk. Encode() writes the fields and the frames as differences into a Writer, compresses them
 * with Pack(), then adds a header in front and a checksum behind. Decode() goes the other way:
 * header, sizes, checksum, Unpack(), then each field through a Reader whose first error sticks.
 * Both must handle the same fields in the same order and start from the same default frame, since
 * nothing in the payload says which field comes next. ReadFile() and WriteFile() put the disk
 * around these two.
 */
#include "app/replay/ReplayFile.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <zlib.h>

namespace vm::replay {
namespace {
constexpr char kMagic[8] = {'V', 'M', 'R', 'E', 'P', 'L', 'A', 'Y'};
// Magic, version and packed length: 8 + 4 + 4 = 16 bytes. The magic is a plain list of characters
// with no closing zero, so sizeof counts exactly 8.
constexpr size_t kHeaderBytes = sizeof kMagic + 4 + 4;

// Which parts of a frame differ from the frame before it.
enum FrameBits : uint8_t {
    kNewDt = 1 << 0,
    kNewPointers = 1 << 1,
    kNewKeys = 1 << 2,
    // Text, scroll and touch are not compared with the previous frame: their bits mean that this
    // frame has some, and a clear bit means none. The bit values are part of the file format, so
    // changing one makes existing files read wrongly.
    kText = 1 << 3,
    kScroll = 1 << 4,
    kTouch = 1 << 5,
    kNewPads = 1 << 6,
};

// Appends values to `out`, low byte first whatever the machine's own byte order: U32(0x01020304)
// gives 04 03 02 01. Nothing is padded or tagged, so each call here needs its matching Reader
// call.
class Writer {
public:
    std::vector<uint8_t> out;
    void U8(uint8_t v) { out.push_back(v); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U64(uint64_t v) {
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I16(int16_t v) {
        const auto u = static_cast<uint16_t>(v);
        out.push_back(static_cast<uint8_t>(u));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
    // The bit pattern is copied, not the value converted, so a float comes back exactly as it was.
    void F32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        U32(u);
    }
    void F64(double v) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        U64(u);
    }
    // Seven bits a byte, lowest first, with the top bit set on each byte but the last. 300 becomes
    // AC 02: its low seven bits are 0x2C, plus 0x80 for more to come, then 300 >> 7 = 2. Values
    // below 128 take one byte.
    void Var(uint64_t v) {
        while (v >= 0x80) {
            out.push_back(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    // The length goes first, so an empty block is a single zero byte.
    void Bytes(std::span<const uint8_t> b) {
        Var(b.size());
        out.insert(out.end(), b.begin(), b.end());
    }
    void Str(const std::string& s) { Bytes({reinterpret_cast<const uint8_t*>(s.data()), s.size()}); }
};

// Every read is checked; the first failure sticks and names what was being read.
class Reader {
public:
    // Only a view is kept: the bytes must outlive the Reader.
    explicit Reader(std::span<const uint8_t> b) : b_(b) {}
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    bool atEnd() const { return pos_ == b_.size(); }
    // Later failures are dropped, because after the first one reads return 0 and would only
    // produce misleading follow-up errors.
    void Fail(const std::string& why) {
        if (error_.empty()) error_ = why;
    }
    // On failure the read functions return 0 or something empty and leave the position alone, so a
    // caller can read many fields in a row and check ok() once at the end.
    uint8_t U8(const char* what) {
        if (!Need(1, what)) return 0;
        return b_[pos_++];
    }
    uint32_t U32(const char* what) {
        if (!Need(4, what)) return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b_[pos_++]) << (8 * i);
        return v;
    }
    uint64_t U64(const char* what) {
        if (!Need(8, what)) return 0;
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(b_[pos_++]) << (8 * i);
        return v;
    }
    int16_t I16(const char* what) {
        if (!Need(2, what)) return 0;
        const auto u = static_cast<uint16_t>(b_[pos_] | (b_[pos_ + 1] << 8));
        pos_ += 2;
        return static_cast<int16_t>(u);
    }
    int32_t I32(const char* what) { return static_cast<int32_t>(U32(what)); }
    int64_t I64(const char* what) { return static_cast<int64_t>(U64(what)); }
    // Finite and within [lo, hi], else a failure naming the field.
    template <class T, class Bits>
    T Real(Bits bits, const char* what, T lo, T hi) {
        // A float must be paired with 32 bits and a double with 64, or the copy below would read
        // or fill the wrong number of bytes.
        static_assert(sizeof(T) == sizeof(Bits));
        T v;
        std::memcpy(&v, &bits, sizeof v);
        // NaN and infinity are refused here, so they don't reach the round's clocks or positions.
        // The ok() test keeps a failed read, which arrives as 0, from being judged against a range
        // that may not include 0.
        if (ok() && !(std::isfinite(v) && v >= lo && v <= hi)) {
            Fail(std::string(what) + " out of range");
            return 0;
        }
        return v;
    }
    float F32(const char* what, float lo, float hi) { return Real<float>(U32(what), what, lo, hi); }
    double F64(const char* what, double lo, double hi) { return Real<double>(U64(what), what, lo, hi); }
    uint64_t Var(const char* what) {
        uint64_t v = 0;
        // At most ten bytes, with shifts 0, 7 and so on up to 63, are enough for 64 bits. If the
        // tenth still says more follows, the loop ends and the read fails instead of shifting past
        // the width of the type.
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t byte = U8(what);
            if (!ok()) return 0;
            v |= static_cast<uint64_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return v;
        }
        Fail(std::string(what) + ": bad length");
        return 0;
    }
    std::vector<uint8_t> Bytes(const char* what, size_t max) {
        const uint64_t n = Var(what);
        if (!ok()) return {};
        // The limit is tested on the full 64-bit length, before the cast to size_t and before any
        // memory is taken for it.
        if (n > max) {
            Fail(std::string(what) + " too long");
            return {};
        }
        if (!Need(static_cast<size_t>(n), what)) return {};
        std::vector<uint8_t> v(b_.begin() + static_cast<std::ptrdiff_t>(pos_),
                               b_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += static_cast<size_t>(n);
        return v;
    }
    std::string Str(const char* what, size_t max) {
        auto v = Bytes(what, max);
        return std::string(v.begin(), v.end());
    }
    size_t left() const { return b_.size() - pos_; }

private:
    bool Need(size_t n, const char* what) {
        if (!ok()) return false;
        // Compares with what is left instead of adding n to pos_, since that sum could wrap round
        // for a huge n. pos_ never passes the end, so the subtraction cannot go below zero.
        if (b_.size() - pos_ < n) {
            Fail(std::string("ends inside ") + what);
            return false;
        }
        return true;
    }
    std::span<const uint8_t> b_;
    size_t pos_ = 0;
    std::string error_;
};

// Limits that Decode() applies to what it reads. Encode() does not test them, so a recorded round
// must keep within them to be readable again.
constexpr float kMaxPixel = 1e6f;
constexpr float kMaxDt = 10.0f; // a frame the loop would clamp anyway
constexpr int32_t kMinScreen = 16, kMaxScreen = 16384;

// The count is one byte, and ReadPointers() refuses more than kMaxPointers, so a frame may hold no
// more than that.
void WritePointers(Writer& w, const std::vector<InputFrame::Pointer>& ps) {
    w.U8(static_cast<uint8_t>(ps.size()));
    for (const auto& p : ps) {
        w.I32(p.id);
        w.F32(p.position.x);
        w.F32(p.position.y);
        w.U8(p.held);
        w.U8(p.down);
        w.U8(p.up);
    }
}

void WritePads(Writer& w, const std::vector<InputFrame::Pad>& pads) {
    w.U8(static_cast<uint8_t>(pads.size()));
    for (const auto& p : pads) {
        w.U8(p.slot);
        w.U32(p.held);
        w.U32(p.down);
        w.U32(p.up);
        // The axes carry no count: WritePads() and ReadPads() rely on every Pad having the same
        // number of them.
        for (int16_t a : p.axes) w.I16(a);
    }
}

std::vector<InputFrame::Pointer> ReadPointers(Reader& r) {
    const size_t n = r.U8("pointer count");
    // The failure also makes the loop condition false, so no entry is read after a bad count. What
    // the list holds after a failure doesn't matter, as Decode() then drops the whole replay.
    if (n > kMaxPointers) r.Fail("too many pointers");
    std::vector<InputFrame::Pointer> ps;
    for (size_t i = 0; i < n && r.ok(); ++i) {
        InputFrame::Pointer p;
        p.id = r.I32("pointer id");
        p.position.x = r.F32("pointer x", -kMaxPixel, kMaxPixel);
        p.position.y = r.F32("pointer y", -kMaxPixel, kMaxPixel);
        p.held = r.U8("pointer buttons");
        p.down = r.U8("pointer buttons");
        p.up = r.U8("pointer buttons");
        ps.push_back(p);
    }
    return ps;
}

std::vector<InputFrame::Pad> ReadPads(Reader& r) {
    const size_t n = r.U8("pad count");
    if (n > kMaxPads) r.Fail("too many pads");
    std::vector<InputFrame::Pad> pads;
    for (size_t i = 0; i < n && r.ok(); ++i) {
        InputFrame::Pad p;
        p.slot = r.U8("pad slot");
        p.held = r.U32("pad buttons");
        p.down = r.U32("pad buttons");
        p.up = r.U32("pad buttons");
        for (auto& a : p.axes) a = r.I16("pad axis");
        pads.push_back(p);
    }
    return pads;
}

std::string VersionLine(uint32_t v) {
    return "a replay of version " + std::to_string(v) + "; this game plays version " + std::to_string(kVersion) +
           " only";
}

// The payload as stored: its plain length, then the zlib stream of it. The match state is
// mostly JSON names that repeat, and the frames mostly repeat too.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& plain) {
    // compressBound() gives the largest size the stream can need. compress2() takes `size` as the
    // room available and sets it to the bytes really used, which is why `out` is cut down
    // afterwards.
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::vector<uint8_t> out(4 + size);
    // The plain length is stored because zlib's one-call unpacking must be given a buffer of the
    // right size beforehand.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(plain.size() >> (8 * i));
    if (compress2(out.data() + 4, &size, plain.data(), static_cast<uLong>(plain.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {}; // only when out of memory
    out.resize(4 + size);
    return out;
}

// Empty with `why` set when the stream is not whole or does not unpack to the length it says.
std::vector<uint8_t> Unpack(std::span<const uint8_t> packed, std::string& why) {
    if (packed.size() < 4) {
        why = "no packed length";
        return {};
    }
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(packed[i]) << (8 * i);
    // Checked before the buffer is made: a few bytes in the file could otherwise ask for up to 4
    // GiB.
    if (length > kMaxPlainBytes) {
        why = "unpacks beyond " + std::to_string(kMaxPlainBytes >> 20) + " MiB";
        return {};
    }
    std::vector<uint8_t> plain(length);
    uLongf size = length;
    uLong used = static_cast<uLong>(packed.size() - 4);
    const int rc = uncompress2(plain.data(), &size, packed.data() + 4, &used);
    // uncompress2() sets `size` to the bytes produced and `used` to the bytes consumed. Both must
    // match exactly, so a stream that ends early, yields less than it promised or is followed by
    // extra bytes is refused.
    if (rc != Z_OK || size != length || used != packed.size() - 4) {
        why = rc == Z_OK ? "its packed length does not match" : "its packed frames do not unpack";
        return {};
    }
    return plain;
}
} // namespace

// A field added to Replay belongs here as well as in Encode() and Decode(), or a difference in it
// goes unnoticed.
bool Replay::operator==(const Replay& o) const {
    return seed == o.seed && std::equal(std::begin(randomState), std::end(randomState), std::begin(o.randomState)) &&
           sceneIndex == o.sceneIndex && mode == o.mode && time == o.time && unscaledTime == o.unscaledTime &&
           fixedTime == o.fixedTime && frameCount == o.frameCount && timeScale == o.timeScale &&
           stepAccumulator == o.stepAccumulator && screenWidth == o.screenWidth && screenHeight == o.screenHeight &&
           recordedAtUnix == o.recordedAtUnix && saveRecord == o.saveRecord && state == o.state && frames == o.frames &&
           screenChanges == o.screenChanges && gameSeconds == o.gameSeconds && endDigest == o.endDigest;
}

// The frames' own time steps added up, 0 without frames. It can differ from gameSeconds, which is
// stored separately.
double Replay::realSeconds() const {
    double s = 0;
    for (const auto& f : frames) s += f.dt;
    return s;
}

// The common CRC-32, the same as zlib's: "123456789" gives 0xCBF43926 and no bytes give 0.
uint32_t Crc32(std::span<const uint8_t> bytes) {
    // Built once, at the first call. Each entry is the effect of one byte value worked through its
    // eight bits, so the loop below needs one lookup per byte.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> Encode(const Replay& r) {
    Writer p;
    p.U64(r.seed);
    for (uint64_t s : r.randomState) p.U64(s);
    p.I32(r.sceneIndex);
    p.U8(static_cast<uint8_t>(r.mode));
    p.F64(r.time);
    p.F64(r.unscaledTime);
    p.F64(r.fixedTime);
    p.I32(r.frameCount);
    p.F32(r.timeScale);
    p.F64(r.stepAccumulator);
    p.I32(r.screenWidth);
    p.I32(r.screenHeight);
    p.I64(r.recordedAtUnix);
    p.Bytes(r.saveRecord);
    p.Str(r.state);
    p.F64(r.gameSeconds);
    p.U64(r.endDigest);
    p.Var(r.screenChanges.size());
    for (const auto& c : r.screenChanges) {
        p.U32(c.frame);
        p.I32(c.width);
        p.I32(c.height);
    }
    // Frames: each says which parts changed since the one before; most change little.
    p.Var(r.frames.size());
    // Decode() starts from the same default frame. If InputFrame's defaults change, older files
    // decode differently wherever their first frame relied on them.
    InputFrame prev;
    for (const InputFrame& f : r.frames) {
        // A frame equal to the one before, with no text, scroll or touch, is the single byte 0.
        // One that changes only its time step takes 5 bytes: the flags and a float.
        uint8_t bits = 0;
        if (f.dt != prev.dt) bits |= kNewDt;
        if (f.pointers != prev.pointers) bits |= kNewPointers;
        if (f.keysHeld != prev.keysHeld || f.keysDown != prev.keysDown) bits |= kNewKeys;
        if (!f.text.empty()) bits |= kText;
        if (f.scroll.x != 0 || f.scroll.y != 0) bits |= kScroll;
        // The bit itself is the whole value, so no data follows for it.
        if (f.touch) bits |= kTouch;
        if (f.pads != prev.pads) bits |= kNewPads;
        p.U8(bits);
        if (bits & kNewDt) p.F32(f.dt);
        if (bits & kNewPointers) WritePointers(p, f.pointers);
        if (bits & kNewKeys) {
            p.U64(f.keysHeld);
            p.U64(f.keysDown);
        }
        if (bits & kText) p.Str(f.text);
        if (bits & kScroll) {
            p.F32(f.scroll.x);
            p.F32(f.scroll.y);
        }
        if (bits & kNewPads) WritePads(p, f.pads);
        prev = f;
    }
    const std::vector<uint8_t> packed = Pack(p.out);
    Writer w;
    // A file is header, packed payload, checksum: 1000 packed bytes make 16 + 1000 + 4 = 1020.
    w.out.insert(w.out.end(), std::begin(kMagic), std::end(kMagic));
    w.U32(kVersion);
    w.U32(static_cast<uint32_t>(packed.size()));
    w.out.insert(w.out.end(), packed.begin(), packed.end());
    // The checksum is worked out before U32() appends it, so it covers everything in front of it,
    // header included.
    w.U32(Crc32(w.out));
    return w.out;
}

ReadResult Decode(std::span<const uint8_t> bytes) {
    ReadResult res;
    // Leaves res.version as it is, so a caller still learns the version of a file refused for
    // being another one.
    auto fail = [&res](ReadError e, std::string msg) {
        res.error = e;
        res.message = std::move(msg);
        res.replay.reset();
        return res;
    };
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return fail(ReadError::NotAReplay, "not a replay (no replay header)");
    if (bytes.size() > kMaxFileBytes) return fail(ReadError::TooLarge, "too large to be a replay");
    Reader h(bytes.subspan(sizeof kMagic));
    res.version = h.U32("version");
    if (!h.ok()) return fail(ReadError::Truncated, "a truncated replay (it ends inside its header)");
    // Tested before the length and checksum, because only the magic and version can be relied on
    // to mean the same in another version's file.
    if (res.version != kVersion) return fail(ReadError::OtherVersion, VersionLine(res.version));
    const uint32_t length = h.U32("length");
    if (!h.ok()) return fail(ReadError::Truncated, "a truncated replay (it ends inside its header)");
    // The length is widened to size_t before adding, so where size_t has 64 bits a length near 4
    // GiB cannot wrap to a small sum.
    if (bytes.size() < kHeaderBytes + size_t{length} + 4)
        return fail(ReadError::Truncated, "a truncated replay (" + std::to_string(bytes.size()) + " of " +
                                              std::to_string(kHeaderBytes + size_t{length} + 4) + " bytes)");
    if (bytes.size() > kHeaderBytes + size_t{length} + 4)
        return fail(ReadError::Damaged, "a damaged replay (bytes after its end)");
    const size_t body = kHeaderBytes + length;
    Reader c(bytes.subspan(body));
    // The size tests above leave exactly four bytes after the body, so this read cannot run short.
    if (Crc32(bytes.first(body)) != c.U32("checksum")) return fail(ReadError::Damaged, "a damaged replay (bad checksum)");

    std::string why;
    const std::vector<uint8_t> plain = Unpack(bytes.subspan(kHeaderBytes, length), why);
    // `why` is the sign of failure, not an empty result.
    if (!why.empty()) return fail(ReadError::Damaged, "a damaged replay (" + why + ")");
    Reader r(plain);
    // Filled in a local and handed over only at the end, when every read has succeeded, so no
    // half-read replay gets out.
    Replay out;
    out.seed = r.U64("seed");
    for (auto& s : out.randomState) s = r.U64("random state");
    out.sceneIndex = r.I32("scene");
    if (r.ok() && (out.sceneIndex < 0 || out.sceneIndex > 1000)) r.Fail("scene index out of range");
    const uint8_t mode = r.U8("mode");
    // Duel is taken as the highest mode. A mode added after it needs this bound moved.
    if (r.ok() && mode > static_cast<uint8_t>(Mode::Duel)) r.Fail("unknown mode");
    out.mode = static_cast<Mode>(mode);
    constexpr double kMaxClock = 1e10;
    out.time = r.F64("clock", 0, kMaxClock);
    out.unscaledTime = r.F64("clock", 0, kMaxClock);
    out.fixedTime = r.F64("clock", 0, kMaxClock);
    out.frameCount = r.I32("frame");
    if (r.ok() && out.frameCount < 0) r.Fail("frame out of range");
    out.timeScale = r.F32("time scale", 0, 100);
    out.stepAccumulator = r.F64("step accumulator", 0, 1);
    out.screenWidth = r.I32("screen");
    out.screenHeight = r.I32("screen");
    auto screenOk = [](int32_t w, int32_t h) { return w >= kMinScreen && w <= kMaxScreen && h >= kMinScreen && h <= kMaxScreen; };
    if (r.ok() && !screenOk(out.screenWidth, out.screenHeight)) r.Fail("screen size out of range");
    out.recordedAtUnix = r.I64("date");
    out.saveRecord = r.Bytes("save record", kMaxRecordBytes);
    out.state = r.Str("match state", kMaxStateBytes);
    out.gameSeconds = r.F64("length", 0, kMaxClock);
    out.endDigest = r.U64("digest");
    const uint64_t changes = r.Var("screen changes");
    // Each change takes 12 bytes, three fields of four, so 120 bytes left allow at most 10. A
    // false count is caught before the loop.
    if (r.ok() && changes > r.left() / 12) r.Fail("screen changes beyond the file");
    for (uint64_t i = 0; i < changes && r.ok(); ++i) {
        ScreenChange sc;
        sc.frame = r.U32("screen change");
        sc.width = r.I32("screen change");
        sc.height = r.I32("screen change");
        if (r.ok() && !screenOk(sc.width, sc.height)) r.Fail("screen size out of range");
        out.screenChanges.push_back(sc);
    }
    const uint64_t frames = r.Var("frame count");
    if (r.ok() && frames > r.left()) r.Fail("more frames than bytes"); // each takes at least one
    if (r.ok()) out.frames.reserve(static_cast<size_t>(frames));
    InputFrame prev;
    for (uint64_t i = 0; i < frames && r.ok(); ++i) {
        // Starts as a copy of the previous frame, so whatever has no flag set carries over.
        InputFrame f = prev;
        const uint8_t bits = r.U8("frame");
        // The one bit without a meaning in FrameBits. A reader that skipped it would take that
        // part's data for the next frame.
        if (bits & 0x80) r.Fail("unknown frame flags");
        if (bits & kNewDt) f.dt = r.F32("frame time", 0, kMaxDt);
        if (bits & kNewPointers) f.pointers = ReadPointers(r);
        if (bits & kNewKeys) {
            f.keysHeld = r.U64("keys");
            f.keysDown = r.U64("keys");
        }
        // Cleared when absent, as scroll is below, or text typed once would be typed again on
        // every following frame.
        f.text = (bits & kText) ? r.Str("text", kMaxTextBytes) : std::string();
        if (bits & kScroll) {
            f.scroll.x = r.F32("scroll", -100, 100);
            f.scroll.y = r.F32("scroll", -100, 100);
        } else {
            f.scroll = {0, 0};
        }
        f.touch = (bits & kTouch) != 0;
        if (bits & kNewPads) f.pads = ReadPads(r);
        // The frame is copied into the list first, and then moved into `prev`, which needs its own
        // full copy for the next round of the loop.
        out.frames.push_back(f);
        prev = std::move(f);
    }
    if (r.ok() && !r.atEnd()) r.Fail("bytes after the frames");
    if (!r.ok()) return fail(ReadError::Damaged, "a damaged replay (" + r.error() + ")");
    res.replay = std::move(out);
    return res;
}

ReadResult ReadFile(const std::string& path) {
    ReadResult res;
    std::error_code ec;
    // With `ec` given, a missing or unreachable path yields false instead of an exception. Folders
    // and devices are turned away here too.
    if (!std::filesystem::is_regular_file(path, ec)) {
        res.error = ReadError::NotAReplay;
        res.message = path + " is not a file";
        return res;
    }
    std::ifstream in(path, std::ios::binary);
    // One byte more than allowed: if the read fills it all, the file is too large, without having
    // to ask for its size.
    std::vector<uint8_t> bytes(kMaxFileBytes + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer sets the end and fail flags as a matter of course, so only
    // bad(), a real read error, is tested.
    if (in.bad()) {
        res.error = ReadError::NotAReplay;
        res.message = "cannot read " + path;
        return res;
    }
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.size() > kMaxFileBytes) {
        res.error = ReadError::TooLarge;
        res.message = path + " is too large to be a replay";
        return res;
    }
    res = Decode(bytes);
    // Decode()'s messages are worded to follow "is", as in "x is a damaged replay (bad checksum)".
    if (!res.replay) res.message = path + " is " + res.message;
    return res;
}

// Writes beside the target and renames at the end, so a failed write leaves an existing file at
// `path` as it was. `error` is set only on failure.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    const std::string tmp = path + ".part";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        error = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // errno is saved at once at each step, because the calls that follow may change it. Only the
    // first failure is kept.
    int err = ok ? 0 : errno;
    if (std::fflush(f) != 0 && ok) ok = false, err = errno;
    // fflush() hands the buffered bytes to the system and fsync() then pushes them to the disk.
    // Both come before the rename, so that the final name does not point to data that a power cut
    // could still lose.
    if (ok && ::fsync(fileno(f)) != 0) ok = false, err = errno;
    // Runs even after an earlier failure, so the file handle is always released.
    if (std::fclose(f) != 0 && ok) ok = false, err = errno;
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false, err = errno;
    if (!ok) {
        std::remove(tmp.c_str());
        // A short write may leave errno at 0, which would read as success, so a general
        // input/output error is reported instead.
        error = "cannot write " + path + ": " + std::strerror(err ? err : EIO);
        return false;
    }
    return true;
}

} // namespace vm::replay
