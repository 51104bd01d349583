#pragma once
// The last two steps of the posting pass: every user DNS service ("FreeDNS-" sections of the
// program ini) and every script ("Script-" sections), in file order.

#include "monitor/core/posting/PostingPass.h"

#include <QString>
#include <QStringList>

namespace kx {

// Each appends its reports to C.ActionReport and shows its errors only with Pause on Errors.
void PostUserDnsServices(TPostingContext& c);
void RunScripts(TPostingContext& c);

// A program-start call split into the program and its parameter text: at the first ".exe ",
// ".com " or ".bat " (in this order, exact case); else at the first blank before which an
// executable file stands; else the whole text is the program.
struct TProgramCall {
    QString Program;
    QString Parameters;
};
TProgramCall SplitProgramCall(const QString& call);

} // namespace kx
