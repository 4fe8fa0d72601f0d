#pragma once

// The Payment the transaction benchmarks measure: native, as the wallet builds one.

#include "protocol/STTx.h"
#include "protocol/Tokens.h"

#include <cstdint>
#include <optional>

namespace bench {

// 25 KOX from the key's account for a fee of 12 drops, unsigned.
inline ondine::STTx assemblePayment(ondine::PublicKey const& key, ondine::AccountIdentifier const& destination,
                                    std::uint32_t sequence, std::uint32_t destinationTag,
                                    std::optional<ondine::Bits256> const& invoice = std::nullopt)
{
    using namespace ondine;
    return STTx(TxType::Payment, [&](STObject& object) {
        object[fdAccount] = accountIdOf(key);
        object[fdFee] = STAmount(fdGeneric, std::uint64_t{12});
        object[fdFlags] = tfFullyCanonicalSig;
        object[fdSequence] = sequence;
        object[fdSigningPubKey] = key.slice();
        object[fdAmount] = STAmount(fdGeneric, std::uint64_t{25000000});
        object[fdDestination] = destination;
        object[fdDestinationTag] = destinationTag;
        if (invoice)
            object[fdInvoiceID] = *invoice;
    });
}

} // namespace bench
