#include "monitor/dialogs/PendingForms.h"

namespace kx {

void CreateInfos() {}
void CreateRemainOnline() {}

} // namespace kx
