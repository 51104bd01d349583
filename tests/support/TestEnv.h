#pragma once
// A private world for one test: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME (unset: under HOME), TMPDIR and the
// program folder all point into a fresh temporary folder that is removed afterwards.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace kx::test {

class TempEnv {
public:
    TempEnv();
    ~TempEnv();
    TempEnv(const TempEnv&) = delete;
    TempEnv& operator=(const TempEnv&) = delete;

    QString root() const;          // the temporary folder, no trailing "/"
    QString programFolder() const; // <root>/program/ (with "/"); the program file is "Kestrix" there
    QString path(const QString& relative) const; // <root>/<relative>

    // Writes Data to <root>/<relative>, creating folders; returns the full path.
    QString writeFile(const QString& relative, const QByteArray& data) const;
    static QByteArray readFile(const QString& fullPath);

private:
    QTemporaryDir dir_;
    QByteArray oldHome_, oldXdg_, oldTmp_, oldData_;
};

} // namespace kx::test
