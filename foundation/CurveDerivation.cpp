/*
 * Derives secp256k1 key pairs from a 16-byte seed with OpenSSL arithmetic. The root scalar is a
 * truncated SHA-512 of the seed and a counter, retried until it lies in 1..order-1, and the root
 * public point is that scalar times the generator. A child scalar hashes the compressed root point
 * with the ordinal and a sub-counter the same way. The child secret is root plus child scalar
 * modulo the order, and the child public key is the root point plus child times generator, so the
 * public side needs no seed. Wrapper classes own the OpenSSL objects, and secret intermediates are
 * wiped when their scope ends.
 */
#include "foundation/CurveDerivation.h"

#include "foundation/Digests.h"
#include "foundation/Exceptions.h"
#include "foundation/SecureErase.h"

#include <openssl/obj_mac.h>

#include <cstring>
#include <stdexcept>
#include <utility>

namespace ondine {

namespace {

// Logs and throws, and never returns, so code after a failed check does not run.
[[noreturn]] void fail(char const* text)
{
    throwWithLog<std::runtime_error>(text);
}

// Wipes an object that held secret bytes when its scope ends, also on the way out of a throw.
template <typename T>
class WipeOnExit {
public:
    explicit WipeOnExit(T& value) noexcept : value_(value) {}
    // Clears sizeof value_ bytes of the referenced object; for an array T is the whole array type.
    // Guards are destroyed in reverse order, so in a loop the digest is wiped before the buffer.
    ~WipeOnExit() { gorm::wipeBytes(&value_, sizeof value_); }
    WipeOnExit(WipeOnExit const&) = delete;
    WipeOnExit& operator=(WipeOnExit const&) = delete;

private:
    T& value_;
};

// For example, 1 becomes 00 00 00 01 and 0x01020304 becomes 01 02 03 04.
void putBigEndian(std::uint8_t* out, std::uint32_t value) noexcept
{
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

// The first 256 bits of SHA-512 of secret bytes; the digest state is wiped afterwards.
Bits256 secretDigest(std::uint8_t const* data, std::size_t size) noexcept
{
    TruncatedSha512Digester digester;
    WipeOnExit<TruncatedSha512Digester> wipeState(digester);
    digester.update(data, size);
    return digester.finish();
}

bool inScalarRange(big_number const& scalar, big_number const& order) noexcept
{
    // A private scalar must be nonzero and below the group order; anything else makes the
    // derivation loops hash again.
    return !BN_is_zero(scalar.get()) && BN_cmp(scalar.get(), order.get()) < 0;
}

// Writes the scalar as 32 big-endian bytes and clears it.
Bits256 toBits256(big_number& scalar)
{
    Bits256 bytes;
    // Pads with leading zeros to exactly 32 bytes and returns -1 for a number that needs more;
    // scalars below the secp256k1 order fit.
    if (BN_bn2binpad(scalar.get(), bytes.data(), static_cast<int>(bytes.size())) < 0)
        fail("BN_bn2binpad() failed");
    // Leaves no copy of the secret in the caller's number.
    BN_clear(scalar.get());
    return bytes;
}

} // namespace

// A failed allocation throws, so every constructed big_number holds a BIGNUM until it is moved
// from.
big_number::big_number() : number_(BN_new())
{
    if (number_ == nullptr)
        fail("BN_new() failed");
}

big_number::big_number(std::uint8_t const* data, std::size_t size)
    : number_(BN_bin2bn(data, static_cast<int>(size), nullptr))
{
    if (number_ == nullptr)
        fail("BN_bin2bn() failed");
}

big_number::~big_number()
{
    BN_clear_free(number_);
}

// The moved-from object holds null, and only destruction or assignment should follow.
big_number::big_number(big_number&& other) noexcept : number_(std::exchange(other.number_, nullptr)) {}

big_number& big_number::operator=(big_number&& other) noexcept
{
    if (this != &other) {
        BN_clear_free(number_);
        number_ = std::exchange(other.number_, nullptr);
    }
    return *this;
}

// Reuses this BIGNUM instead of allocating a new one, so each retry overwrites the previous value
// in place.
void big_number::assign(std::uint8_t const* data, std::size_t size)
{
    if (BN_bin2bn(data, static_cast<int>(size), number_) == nullptr)
        fail("BN_bin2bn() failed");
}

number_context::number_context() : context_(BN_CTX_new())
{
    if (context_ == nullptr)
        fail("BN_CTX_new() failed");
}

number_context::~number_context()
{
    BN_CTX_free(context_);
}

curve_point::curve_point(EC_GROUP const* group) : point_(EC_POINT_new(group))
{
    if (point_ == nullptr)
        fail("EC_POINT_new() failed");
}

curve_point::~curve_point()
{
    EC_POINT_free(point_);
}

curve_point::curve_point(curve_point&& other) noexcept : point_(std::exchange(other.point_, nullptr)) {}

curve_point& curve_point::operator=(curve_point&& other) noexcept
{
    if (this != &other) {
        EC_POINT_free(point_);
        point_ = std::exchange(other.point_, nullptr);
    }
    return *this;
}

// EC_KEY is deprecated in OpenSSL 3 but is the owner type this derivation hands its points
// through; the silenced region covers only the EC_KEY calls.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

ec_key::ec_key(ec_key const& other)
{
    // Copying an empty ec_key gives an empty one.
    if (other.key_ == nullptr)
        return;
    key_ = EC_KEY_dup(other.key_);
    if (key_ == nullptr)
        fail("ec_key::ec_key() : EC_KEY_dup failed");
    // The duplicate is always set to compressed form, whatever the source used.
    EC_KEY_set_conv_form(key_, POINT_CONVERSION_COMPRESSED);
}

ec_key& ec_key::operator=(ec_key const& other)
{
    if (this != &other) {
        // The duplicate is made before release(), so a throwing EC_KEY_dup leaves this key
        // unchanged.
        ec_key copy(other);
        release();
        key_ = std::exchange(copy.key_, nullptr);
    }
    return *this;
}

void ec_key::release() noexcept
{
    EC_KEY_free(key_);
    key_ = nullptr;
}

void serializeCompressed(curve_point const& point, std::uint8_t (&out)[compressedPointSize])
{
    // The key exists only to reach OpenSSL's point encoder and is freed when it goes out of scope.
    ec_key key(EC_KEY_new_by_curve_name(NID_secp256k1));
    if (key.empty())
        fail("EC_KEY_new_by_curve_name() failed");
    EC_KEY_set_conv_form(key.get(), POINT_CONVERSION_COMPRESSED);
    if (EC_KEY_set_public_key(key.get(), point.get()) <= 0)
        fail("EC_KEY_set_public_key() failed");
    // Sized first, so nothing but a 33-byte encoding is ever written into out; the point at
    // infinity (one byte) is refused here too.
    if (i2o_ECPublicKey(key.get(), nullptr) != static_cast<int>(compressedPointSize))
        fail("i2o_ECPublicKey() failed");
    // i2o_ECPublicKey moves the pointer it is given past the bytes it writes, so a copy of out is
    // passed.
    unsigned char* cursor = out;
    if (i2o_ECPublicKey(key.get(), &cursor) != static_cast<int>(compressedPointSize))
        fail("i2o_ECPublicKey() failed");
}

#pragma GCC diagnostic pop

Blob serializeCompressed(curve_point const& point)
{
    std::uint8_t bytes[compressedPointSize];
    serializeCompressed(point, bytes);
    return Blob(bytes, bytes + compressedPointSize);
}

CurveParams const& curveParams()
{
    // Runs once, on first call; the group is never freed and lives for the whole process.
    static CurveParams const params = [] {
        big_number order;
        EC_GROUP const* group = EC_GROUP_new_by_curve_name(NID_secp256k1);
        if (group == nullptr)
            fatalLogicError("The OpenSSL library on this system lacks elliptic curve support.");
        order = groupOrder(group);
        return CurveParams{group, std::move(order)};
    }();
    return params;
}

big_number groupOrder(EC_GROUP const* group)
{
    number_context context;
    big_number order;
    if (EC_GROUP_get_order(group, order.get(), context.get()) == 0)
        fail("EC_GROUP_get_order() failed");
    return order;
}

curve_point multiplyGenerator(EC_GROUP const* group, big_number const& scalar, number_context& context)
{
    curve_point point(group);
    // With only the first scalar given, EC_POINT_mul computes scalar times the group generator.
    if (EC_POINT_mul(group, point.get(), scalar.get(), nullptr, nullptr, context.get()) == 0)
        fail("EC_POINT_mul() failed");
    return point;
}

void addPoint(EC_GROUP const* group, curve_point const& addend, curve_point& sum, number_context& context)
{
    // sum is both the output and the second operand.
    if (EC_POINT_add(group, sum.get(), addend.get(), sum.get(), context.get()) == 0)
        fail("EC_POINT_add() failed");
}

curve_point pointFromNumber(EC_GROUP const* group, big_number const& encoding, number_context& context)
{
    // The encoding's minimal big-endian bytes, read as an octet string: what the deprecated
    // EC_POINT_bn2point does.
    std::uint8_t bytes[compressedPointSize];
    // A zero number has no bytes and a number longer than 33 bytes cannot fit, and both are
    // refused before anything is copied. Leading zero bytes of the encoding are lost in the
    // number, which is harmless for a compressed point because its first byte is 0x02 or 0x03.
    int const size = BN_num_bytes(encoding.get());
    if (size <= 0 || size > static_cast<int>(sizeof bytes))
        fail("EC_POINT_bn2point() failed");
    // Writes exactly size bytes at the front of the array.
    BN_bn2bin(encoding.get(), bytes);
    curve_point point(group);
    if (EC_POINT_oct2point(group, point.get(), bytes, static_cast<std::size_t>(size), context.get()) == 0)
        fail("EC_POINT_bn2point() failed");
    return point;
}

namespace detail {

big_number deriveRootScalar(SeedBytes const& seed)
{
    big_number const& order = curveParams().order;
    big_number scalar;
    std::uint32_t counter = 0;
    WipeOnExit<std::uint32_t> wipeCounter(counter);
    do {
        // The hash input is the 16 seed bytes followed by the 4-byte big-endian counter: 20 bytes,
        // with counter 0 on the first try.
        std::uint8_t buffer[sizeof seed + 4];
        WipeOnExit<decltype(buffer)> wipeBuffer(buffer);
        std::memcpy(buffer, seed, sizeof seed);
        putBigEndian(buffer + sizeof seed, counter++);
        Bits256 digest = secretDigest(buffer, sizeof buffer);
        WipeOnExit<Bits256> wipeDigest(digest);
        // The 32 digest bytes are read as a big-endian integer; a retry is needed only if that
        // value is zero or at least the order.
        scalar.assign(digest.data(), digest.size());
    } while (!inScalarRange(scalar, order));
    return scalar;
}

big_number deriveChildScalar(Blob const& rootGenerator, std::uint32_t ordinal, big_number const& order)
{
    // Checked before the 33-byte copy below, which would otherwise read past a shorter vector.
    if (rootGenerator.size() != compressedPointSize)
        fail("root public generator is not 33 bytes");
    big_number scalar;
    std::uint32_t subCounter = 0;
    do {
        // Layout is 33 root-point bytes, the 4-byte ordinal, then the 4-byte sub-counter, 41 bytes
        // in all; ordinal 5 on the first try ends in 00 00 00 05 00 00 00 00.
        std::uint8_t buffer[compressedPointSize + 8];
        WipeOnExit<decltype(buffer)> wipeBuffer(buffer);
        std::memcpy(buffer, rootGenerator.data(), compressedPointSize);
        putBigEndian(buffer + compressedPointSize, ordinal);
        putBigEndian(buffer + compressedPointSize + 4, subCounter++);
        Bits256 digest = secretDigest(buffer, sizeof buffer);
        WipeOnExit<Bits256> wipeDigest(digest);
        scalar.assign(digest.data(), digest.size());
    } while (!inScalarRange(scalar, order));
    return scalar;
}

} // namespace detail

Bits256 rootSecretKey(SeedBytes const& seed)
{
    big_number root = detail::deriveRootScalar(seed);
    return toBits256(root);
}

Blob rootPublicGenerator(SeedBytes const& seed)
{
    CurveParams const& params = curveParams();
    number_context context;
    // The root scalar is derived again from the seed, used for one multiplication, and cleared
    // before the result is encoded.
    big_number root = detail::deriveRootScalar(seed);
    curve_point const point = multiplyGenerator(params.group, root, context);
    BN_clear(root.get());
    return serializeCompressed(point);
}

Bits256 childSecretKey(Blob const& rootGenerator, SeedBytes const& seed, std::uint32_t ordinal)
{
    CurveParams const& params = curveParams();
    number_context context;
    big_number root = detail::deriveRootScalar(seed);
    // The child scalar depends only on the public root point and the ordinal, which lets
    // childPublicKey compute the same value without the seed.
    big_number child = detail::deriveChildScalar(rootGenerator, ordinal, params.order);
    // The sum is written over child and reduced into 0..order-1.
    if (BN_mod_add(child.get(), root.get(), child.get(), params.order.get(), context.get()) == 0)
        fail("BN_mod_add() failed");
    BN_clear(root.get());
    return toBits256(child);
}

Blob childPublicKey(Blob const& rootGenerator, std::uint32_t ordinal)
{
    CurveParams const& params = curveParams();
    number_context context;
    // Since (root + child) times G equals the root point plus child times G, this produces the
    // public key of childSecretKey's result for the same ordinal.
    big_number const encoding(rootGenerator.data(), rootGenerator.size());
    curve_point const rootPoint = pointFromNumber(params.group, encoding, context);
    big_number const child = detail::deriveChildScalar(rootGenerator, ordinal, params.order);
    curve_point point = multiplyGenerator(params.group, child, context);
    addPoint(params.group, rootPoint, point, context);
    return serializeCompressed(point);
}

} // namespace ondine
