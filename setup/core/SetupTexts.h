#pragma once
// The installer's texts in English and German (the user's country decides).

#include <QString>

namespace kx::setup::texts {

QString TargetFolderLabel();
QString OkButton();
QString ExitButton();
QString InfoButton();
QString CloseIfFinished();
QString CompressedHint();
QString Autorun(const QString& autoStart);
QString AboutProgram(); // "Setup " + version
QString AboutBuilder();
QString FolderBrowserCaption();
QString AskCreateFolder();
QString FolderNotCreated();
QString FilesCopied(int count);
QString NoArchive(const QString& problem);
QString NothingToInstall();
QString UnsafeEntryName(const QString& name);
// The target folder is not the user's own, or others may write into it.
QString TargetNotPrivate(const QString& target);
QString TargetNotAbsolute(const QString& target);

} // namespace kx::setup::texts
