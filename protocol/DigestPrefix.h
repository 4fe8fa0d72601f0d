#pragma once

#include <cstdint>

namespace ondine {

// Written big-endian ahead of data before it is hashed or signed, so that digests of different
// kinds of data can never coincide: three upper-case letters and a zero byte.
enum class DigestPrefix : std::uint32_t {
    TXN = 0x54584E00, // transaction identifier
    SND = 0x534E4400,
    MLN = 0x4D4C4E00,
    MIN = 0x4D494E00,
    INR = 0x494E5200,
    LWR = 0x4C575200,
    STX = 0x53545800, // single-signature data of a transaction
    SMT = 0x534D5400, // multi-signature data of a transaction
    VAL = 0x56414C00, // validation signing
    PRP = 0x50525000,
    MAN = 0x4D414E00,
    CLM = 0x434C4D00,
};

} // namespace ondine
