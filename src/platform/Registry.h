// The program's registry: keys and typed values kept in a QSettings file
// (an INI file under the user's config folder). Keys are written the
// registry way ("\SOFTWARE\Vantorelle\Cartovane?", "Columns"); the settings
// key itself is the root of the file and its sub-keys are groups. Values
// keep their type: integers stay integers, binary values keep their exact
// size, strings stay strings. A key exists when it was created or holds
// values or sub-keys.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class QSettings;

// The settings key of the program under the user's root.
inline constexpr const char* SettingsKey = "\\SOFTWARE\\Vantorelle\\Cartovane?";

// Which file every TRegistryEx made without a file name uses. Empty (the
// default) means the native user settings of the application's organisation
// and name; tests point it at a temporary file.
void SetRegistryFile(const QString& fileName);
QString RegistryFile();

enum class TRegDataType { None, String, Integer, Binary, Unknown };

class TRegistryEx {
public:
    explicit TRegistryEx(const QString& fileName = {});
    ~TRegistryEx();
    TRegistryEx(const TRegistryEx&) = delete;
    TRegistryEx& operator=(const TRegistryEx&) = delete;

    // Opens a key: one beginning with "\" from the root, any other relative
    // to the current key. With canCreate a missing key is created. On
    // success the current path becomes that key.
    bool OpenKey(const QString& key, bool canCreate);
    bool OpenKeyReadOnly(const QString& key) { return OpenKey(key, false); }
    void CloseKey();
    // The current key as "\A\B" ("" at the root).
    QString CurrentPath() const { return m_currentPath; }

    bool KeyExists(const QString& key) const;
    // Deletes a key with its values and sub-keys.
    bool DeleteKey(const QString& key);
    QStringList GetKeyNames() const;
    QStringList GetValueNames() const;

    bool ValueExists(const QString& name) const;
    bool DeleteValue(const QString& name);
    TRegDataType GetDataType(const QString& name) const;
    // Size in bytes of a binary or string value (UTF-8), 4 for integers,
    // -1 when missing.
    int GetDataSize(const QString& name) const;

    // Reads a binary value of at most `size` bytes into buffer: its size, or
    // -1 when it is missing, not binary or larger than the buffer.
    int ReadBinaryDataSafe(const QString& name, void* buffer, int size) const;
    std::optional<QByteArray> ReadBinary(const QString& name) const;
    void WriteBinaryData(const QString& name, const void* buffer, int size);
    void WriteBinary(const QString& name, const QByteArray& bytes);

    // Missing or not a string: nullopt.
    std::optional<QString> ReadString(const QString& name) const;
    void WriteString(const QString& name, const QString& text);
    std::optional<int32_t> ReadInteger(const QString& name) const;
    void WriteInteger(const QString& name, int32_t value);

    // Writes pending changes to the file; false when that failed.
    bool Flush();
    // False when the file cannot be written at all.
    bool Writable() const;

private:
    QString GroupOf(const QString& path) const;
    QString ValueKey(const QString& name) const;
    QString Resolve(const QString& key) const;
    bool GroupExists(const QString& group) const;

    std::unique_ptr<QSettings> m_settings;
    QString m_currentPath;
};
