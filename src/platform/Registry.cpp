/*
 * Maps registry-style key paths onto QSettings groups. A path such as "\A\B" is resolved against
 * the current key; the settings key becomes the file's root and any other path goes under an
 * "HKCU" group. OpenKey sets the current path that value names and listings are taken relative to.
 * A key exists when its group holds any entry, so created empty keys get a marker value that reads
 * and listings skip.
 */
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QSettings>

#include <cstring>
#include <limits>

namespace {

// Read only in the constructor, so changing it leaves existing instances on their file.
QString g_registryFile;

// QSettings has no empty existing group: a created key gets this value,
// which the value listings hide.
const QString KeyMarker = QStringLiteral("@Key");

QStringList Components(const QString& path) {
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

bool IsIntegerType(int typeId) {
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// A QStringList counts as String because ReadString joins it. Doubles, bools and other types give
// Unknown.
TRegDataType TypeOf(const QVariant& value) {
    if (!value.isValid()) return TRegDataType::None;
    const int id = value.typeId();
    if (id == QMetaType::QByteArray) return TRegDataType::Binary;
    if (id == QMetaType::QString || id == QMetaType::QStringList) return TRegDataType::String;
    if (IsIntegerType(id)) return TRegDataType::Integer;
    return TRegDataType::Unknown;
}

} // namespace

void SetRegistryFile(const QString& fileName) {
    g_registryFile = fileName;
}
QString RegistryFile() {
    return g_registryFile;
}

// An explicit file wins, then the file set by SetRegistryFile. With neither, the native user
// settings are used.
TRegistryEx::TRegistryEx(const QString& fileName) {
    const QString file = fileName.isEmpty() ? g_registryFile : fileName;
    if (file.isEmpty())
        m_settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                 QCoreApplication::organizationName(),
                                                 QCoreApplication::applicationName());
    else
        m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
}

TRegistryEx::~TRegistryEx() {
    m_settings->sync();
}

// Empty parts are skipped, so doubled or trailing backslashes vanish. With current "\A", the key
// "B\\C\" gives "\A\B\C" and "\X" gives "\X". The key "\" gives "", the root.
QString TRegistryEx::Resolve(const QString& key) const {
    QStringList parts;
    if (!key.startsWith(QLatin1Char('\\'))) parts = Components(m_currentPath);
    parts += Components(key);
    return parts.isEmpty() ? QString() : QLatin1Char('\\') + parts.join(QLatin1Char('\\'));
}

// The settings key is the file's root; its sub-keys are groups. Keys outside
// it (never used by the program itself) live under "HKCU".
QString TRegistryEx::GroupOf(const QString& path) const {
    // The prefix is compared case-insensitively. The settings key plus "\Columns" gives "Columns",
    // the settings key alone gives "" (the file's root), and "\Other\X" gives "HKCU/Other/X".
    QStringList parts = Components(path);
    const QStringList settings = Components(QString::fromLatin1(SettingsKey));
    bool inSettings = parts.size() >= settings.size();
    for (int i = 0; inSettings && i < settings.size(); ++i)
        inSettings = parts[i].compare(settings[i], Qt::CaseInsensitive) == 0;
    if (inSettings) return parts.mid(settings.size()).join(QLatin1Char('/'));
    parts.prepend(QStringLiteral("HKCU"));
    return parts.join(QLatin1Char('/'));
}

QString TRegistryEx::ValueKey(const QString& name) const {
    const QString group = GroupOf(m_currentPath);
    return group.isEmpty() ? name : group + QLatin1Char('/') + name;
}

// The empty group is the file's root and needs no beginGroup. A group holding only the marker
// still counts as existing.
bool TRegistryEx::GroupExists(const QString& group) const {
    if (!group.isEmpty()) m_settings->beginGroup(group);
    const bool exists = !m_settings->childKeys().isEmpty() || !m_settings->childGroups().isEmpty();
    if (!group.isEmpty()) m_settings->endGroup();
    return exists;
}

// The resolved root always opens. Creating writes the marker, which is what keeps a bare key
// existing afterwards.
bool TRegistryEx::OpenKey(const QString& key, bool canCreate) {
    const QString path = Resolve(key);
    if (!path.isEmpty()) {
        const QString group = GroupOf(path);
        if (!GroupExists(group)) {
            if (!canCreate) return false;
            m_settings->setValue(group.isEmpty() ? KeyMarker : group + QLatin1Char('/') + KeyMarker,
                                 1);
        }
    }
    m_currentPath = path;
    return true;
}

void TRegistryEx::CloseKey() {
    m_currentPath.clear();
}

bool TRegistryEx::KeyExists(const QString& key) const {
    const QString path = Resolve(key);
    return path.isEmpty() || GroupExists(GroupOf(path));
}

bool TRegistryEx::DeleteKey(const QString& key) {
    const QString path = Resolve(key);
    if (path.isEmpty()) return false; // the root itself cannot go
    const QString group = GroupOf(path);
    if (!GroupExists(group)) return false;
    if (group.isEmpty()) {
        // The settings key is the whole file, except keys kept outside it.
        const QStringList keys = m_settings->childKeys();
        for (const QString& name : keys)
            m_settings->remove(name);
        const QStringList groups = m_settings->childGroups();
        for (const QString& name : groups)
            if (name != QLatin1String("HKCU")) m_settings->remove(name);
    } else {
        m_settings->remove(group);
    }
    return true;
}

QStringList TRegistryEx::GetKeyNames() const {
    const QString group = GroupOf(m_currentPath);
    if (!group.isEmpty()) m_settings->beginGroup(group);
    QStringList names = m_settings->childGroups();
    // At the root, the HKCU group is dropped, as it holds keys outside the settings key.
    if (!group.isEmpty())
        m_settings->endGroup();
    else
        names.removeAll(QStringLiteral("HKCU"));
    return names;
}

QStringList TRegistryEx::GetValueNames() const {
    const QString group = GroupOf(m_currentPath);
    if (!group.isEmpty()) m_settings->beginGroup(group);
    QStringList names = m_settings->childKeys();
    if (!group.isEmpty()) m_settings->endGroup();
    names.removeAll(KeyMarker);
    return names;
}

bool TRegistryEx::ValueExists(const QString& name) const {
    // The marker is never a value, so DeleteValue cannot remove it and a created key stays
    // existing.
    return name != KeyMarker && m_settings->contains(ValueKey(name));
}

bool TRegistryEx::DeleteValue(const QString& name) {
    if (!ValueExists(name)) return false;
    m_settings->remove(ValueKey(name));
    return true;
}

TRegDataType TRegistryEx::GetDataType(const QString& name) const {
    if (name == KeyMarker) return TRegDataType::None;
    return TypeOf(m_settings->value(ValueKey(name)));
}

// String sizes count UTF-8 bytes, so "é" gives 2. Integers give 4 whatever variant type they read
// back as.
int TRegistryEx::GetDataSize(const QString& name) const {
    switch (GetDataType(name)) {
    case TRegDataType::Binary:
        return int(m_settings->value(ValueKey(name)).toByteArray().size());
    case TRegDataType::String:
        return int(ReadString(name).value_or(QString()).toUtf8().size());
    case TRegDataType::Integer:
        return 4;
    default:
        return -1;
    }
}

std::optional<QByteArray> TRegistryEx::ReadBinary(const QString& name) const {
    if (GetDataType(name) != TRegDataType::Binary) return std::nullopt;
    return m_settings->value(ValueKey(name)).toByteArray();
}

int TRegistryEx::ReadBinaryDataSafe(const QString& name, void* buffer, int size) const {
    const std::optional<QByteArray> bytes = ReadBinary(name);
    // A value larger than the buffer copies nothing. A 3-byte value read into a 16-byte buffer
    // returns 3 and leaves the other 13 bytes untouched.
    if (!bytes || bytes->size() > size) return -1;
    if (!bytes->isEmpty()) std::memcpy(buffer, bytes->constData(), size_t(bytes->size()));
    return int(bytes->size());
}

void TRegistryEx::WriteBinaryData(const QString& name, const void* buffer, int size) {
    // A negative size writes an empty value instead of letting QByteArray measure the buffer up to
    // a zero byte.
    WriteBinary(name, QByteArray(static_cast<const char*>(buffer), size > 0 ? size : 0));
}

void TRegistryEx::WriteBinary(const QString& name, const QByteArray& bytes) {
    m_settings->setValue(ValueKey(name), bytes);
}

std::optional<QString> TRegistryEx::ReadString(const QString& name) const {
    if (name == KeyMarker) return std::nullopt;
    const QVariant value = m_settings->value(ValueKey(name));
    // Integers and byte arrays give nullopt rather than being converted.
    if (value.typeId() == QMetaType::QString) return value.toString();
    // A hand-edited value with unquoted commas comes back as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return std::nullopt;
}

void TRegistryEx::WriteString(const QString& name, const QString& text) {
    m_settings->setValue(ValueKey(name), text);
}

std::optional<int32_t> TRegistryEx::ReadInteger(const QString& name) const {
    const QVariant value = m_settings->value(ValueKey(name));
    if (name == KeyMarker || !IsIntegerType(value.typeId())) return std::nullopt;
    const qlonglong number = value.toLongLong();
    // The whole signed and unsigned 32-bit range is accepted, and unsigned values wrap. 4294967295
    // reads as -1 and 2147483648 as -2147483648; anything beyond gives nullopt.
    if (number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return int32_t(uint32_t(number));
}

void TRegistryEx::WriteInteger(const QString& name, int32_t value) {
    // A plain int would come back from the file as text; a long keeps its
    // type through QSettings' variant encoding.
    m_settings->setValue(ValueKey(name), QVariant::fromValue<long>(value));
}

// The status keeps the first error this object met, so an earlier access or format error also
// makes this false.
bool TRegistryEx::Flush() {
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

bool TRegistryEx::Writable() const {
    return m_settings->isWritable();
}
