#pragma once
// The targets of the IP posting pass, in the order the pass takes them up.

namespace kx {

enum PostingTarget {
    ptFTP,
    ptSMTP,
    ptDtDNS,
    ptDynDNS,
    ptDynDNSOrg,
    ptORGDNS,
    ptCompanity,
    ptFreeDNS,
    ptScript,
};
inline constexpr int kPostingTargetCount = ptScript + 1;

} // namespace kx
