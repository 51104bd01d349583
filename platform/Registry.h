#pragma once
// The per-user settings store that stands in for the Windows registry: a tree of keys with typed
// values, kept in one SQLite file under the user's configuration folder and shared safely by
// every thread and process of both programs.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace kx {

// Raised where the callers expect the registry to raise: a missing or mistyped integer or
// Boolean, a mistyped string or binary value, a change through a read-only key, or a store that
// cannot be opened or written.
class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RootKey { CurrentUser, LocalMachine, ClassesRoot };

enum class RegDataType { Unknown, String, Integer, Binary };

// One handle on the store, with one current key at a time, like a TRegistry object.
// Key paths use "\" between names; a path with a leading "\" is taken from the root, any other
// path from the current key. Names compare without case and keep the case they were created with.
class TRegistry {
public:
    explicit TRegistry(RootKey root = RootKey::CurrentUser);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    RootKey rootKey() const;
    void setRootKey(RootKey root); // closes the current key

    // Opens Key as the current key; with CanCreate the missing keys on the way are created.
    // Fails, leaving the current key as it was, when the key is missing.
    bool OpenKey(const QString& key, bool canCreate);
    // Every change through this object raises until the next OpenKey or CloseKey.
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey();
    QString CurrentPath() const; // of the open key, without a leading "\"; empty at the root

    bool KeyExists(const QString& key) const;
    bool CreateKey(const QString& key);
    // With every subkey and value; false when missing. Closes the current key when it was inside.
    bool DeleteKey(const QString& key);
    // Copies Old with all values and subkeys to New; deletes Old when Delete is set. Does nothing
    // and returns false when Old is missing or New exists (keys are never merged); raises when
    // Old is a root or New would lie inside Old.
    bool MoveKey(const QString& oldName, const QString& newName, bool deleteOld);
    QStringList GetKeyNames() const;   // subkeys of the open key, in creation order
    QStringList GetValueNames() const; // values of the open key, in creation order

    bool ValueExists(const QString& name) const;
    RegDataType GetDataType(const QString& name) const; // Unknown when missing
    bool DeleteValue(const QString& name);

    // A missing string reads as empty, as the callers expect; a value of another type raises.
    QString ReadString(const QString& name) const;
    int ReadInteger(const QString& name) const;           // raises when missing or not an integer
    bool ReadBool(const QString& name) const;             // an integer, non-zero is true; raises likewise
    QByteArray ReadBinaryData(const QString& name) const; // empty when missing; raises for other types

    // Each write replaces the value and its type, keeping its place among the key's values.
    void WriteString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, int value);
    void WriteBool(const QString& name, bool value);
    void WriteBinaryData(const QString& name, const QByteArray& value);

    // The store file: <config folder>/Kestrix/registry.db.
    static QString StorePath();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Groups the changes that this thread makes to the store until Commit: they reach the store
// together, or not at all when the scope ends without Commit (or Commit fails). Scopes nest; only
// the outermost one commits. Other writers wait meanwhile, so keep the scope short.
class TRegistryUpdate {
public:
    TRegistryUpdate();
    ~TRegistryUpdate();
    TRegistryUpdate(const TRegistryUpdate&) = delete;
    TRegistryUpdate& operator=(const TRegistryUpdate&) = delete;
    void Commit();

private:
    bool outer_ = false;
    bool done_ = false;
};

} // namespace kx
