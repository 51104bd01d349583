#pragma once
// Forms that the program creates at start and whose units are not there yet. Each unit that
// lands takes its routine from here.

namespace kx {

void CreateInfos();        // the information window
void CreateRemainOnline(); // the keep-online form with its timer

} // namespace kx
