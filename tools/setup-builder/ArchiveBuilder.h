#pragma once
// Makes a self-extracting installer: a copy of the setup program with an archive appended, the
// list file as entry 0 and one entry per file, each named by its file name.

#include "setup/core/ListFile.h"

#include <QString>
#include <QStringList>

namespace kx::setup {

struct TArchivePlan {
    QString SetupProgram; // the setup program file that is copied
    QString Output;       // the installer to write (replaced atomically)
    TListFileValues List; // Files is filled from Inputs
    QStringList Inputs;   // the files to archive
};

// Raises std::runtime_error saying which input or step failed; the output is then untouched.
void BuildSetupArchive(const TArchivePlan& plan);

} // namespace kx::setup
