#pragma once

// Texts of the About dialog that are ours to choose rather than fixed by the program's look.
namespace about {

inline constexpr char licenceNotice[] =
    "KOXWallet comes with no warranty of any kind and may be shared under the terms of its "
    "licence; its windows are built with the Qt toolkit, used under the GNU LGPL version 3.";

// The maker has no public site yet: the address is a reserved placeholder name.
inline constexpr char makerSiteLink[] = "<a href=\"https://kox-wallet.invalid/\">KOX Wallet</a>";

inline constexpr char toolkitSiteLink[] = "<a href=\"https://www.qt.io/\">Qt</a>";

} // namespace about
