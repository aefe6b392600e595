/*
 * Reads and writes single values and recent-item lists in INI files through QSettings. The
 * functions for single values end in ReadValue or WriteValue, which share OpenKey to turn a key
 * into a file and a group; the two list functions call OpenKey themselves. Only ReadRegStringEx
 * takes a root; the other public functions work on the current user's store.
 */
#include "core/system/RegistryFunx.h"

#include <QSettings>

#include <algorithm>
#include <memory>

namespace {

// The store file and group of a key; null for a key that names no store.
std::unique_ptr<QSettings> OpenKey(TRegistryRoot root, const QString &key, QString &group)
{
    const QString file = RegistryKeySettingsFile(root, key, &group);
    if (file.isEmpty())
        return nullptr;
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

QString ValuePath(const QString &group, const QString &name)
{
    return group.isEmpty() ? name : group + QLatin1Char('/') + name;
}

bool ReadValue(TRegistryRoot root, const QString &key, const QString &name, QVariant &value)
{
    if (key.isEmpty() || name.isEmpty())
        return false;
    QString group;
    auto settings = OpenKey(root, key, group);
    if (!settings || !settings->contains(ValuePath(group, name)))
        return false;
    value = settings->value(ValuePath(group, name));
    return true;
}

void WriteValue(const QString &key, const QString &name, const QVariant &value)
{
    if (key.isEmpty() || name.isEmpty())
        return;
    QString group;
    auto settings = OpenKey(HKEY_CURRENT_USER, key, group);
    if (!settings)
        return;
    settings->setValue(ValuePath(group, name), value);
    // sync writes the file now, so a failure shows in status and can be raised; left to the
    // destructor, it would pass unnoticed.
    settings->sync();
    if (settings->status() != QSettings::NoError)
        throw ERegistryError(QStringLiteral("Failed to set data for '%1'").arg(name));
}

} // namespace

bool ReadRegStringEx(TRegistryRoot root, const QString &key, const QString &name,
                     QString &value)
{
    QVariant v;
    if (!ReadValue(root, key, name, v))
        return false;
    // QSettings parses an INI value with unquoted commas as a list: a,b arrives as a QStringList
    // and raises instead of being read as text.
    if (v.typeId() == QMetaType::QStringList)
        throw ERegistryError(QStringLiteral("Invalid data type for '%1'").arg(name));
    value = v.toString();
    return true;
}

bool ReadRegString(const QString &key, const QString &name, QString &value)
{
    return ReadRegStringEx(HKEY_CURRENT_USER, key, name, value);
}

void WriteRegString(const QString &key, const QString &name, const QString &value)
{
    WriteValue(key, name, value);
}

bool ReadRegInteger(const QString &key, const QString &name, int &value)
{
    QVariant v;
    if (!ReadValue(HKEY_CURRENT_USER, key, name, v))
        return false;
    bool ok = false;
    // Text from the INI file is converted here: " 42 " gives 42, while "abc" or a number outside
    // the int range clears ok and raises, leaving value as it was.
    const int number = v.toString().trimmed().toInt(&ok);
    if (!ok)
        throw ERegistryError(QStringLiteral("Invalid data type for '%1'").arg(name));
    value = number;
    return true;
}

void WriteRegInteger(const QString &key, const QString &name, int value)
{
    WriteValue(key, name, value);
}

bool ReadRegBool(const QString &key, const QString &name, bool &value)
{
    int number = 0;
    if (!ReadRegInteger(key, name, number))
        return false;
    value = number != 0;
    return true;
}

void WriteRegBool(const QString &key, const QString &name, bool value)
{
    WriteValue(key, name, value ? 1 : 0);
}

void LoadRegStringList(QStringList &list, const QString &key)
{
    if (key.isEmpty())
        return;
    list.clear();
    QString group;
    auto settings = OpenKey(HKEY_CURRENT_USER, key, group);
    if (!settings)
        return;
    settings->beginGroup(group);
    QStringList names = settings->childKeys();
    // The order of childKeys is not relied on; sorting by name brings back the saved order, A
    // before B.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    for (const QString &name : names)
        list << settings->value(name).toString();
}

void SaveRegStringList(QStringList &list, const QString &item, const QString &key,
                       int maxCount, const QString &format)
{
    if (key.isEmpty())
        return;
    if (!item.isEmpty()) {
        const auto found = std::find_if(list.begin(), list.end(), [&](const QString &entry) {
            return entry.compare(item, Qt::CaseInsensitive) == 0;
        });
        // With the list a, b, c and the item C, the entry c moves up and gives c, a, b; a new item
        // D gives D, a, b, c.
        if (found != list.end())
            list.move(int(found - list.begin()), 0);
        else
            list.prepend(item);
    }
    if (maxCount > 0) {
        while (list.size() > maxCount)
            list.removeLast();
    }
    QString group;
    auto settings = OpenKey(HKEY_CURRENT_USER, key, group);
    if (!settings)
        return;
    // Old names go first: a list cut from five entries to three would otherwise still load the
    // former D and E.
    settings->remove(group);
    settings->beginGroup(group);
    for (int i = 0; i < list.size(); ++i) {
        // Without a format, item 0 is stored under A and item 9, the last within the default
        // limit, under J.
        const QString name = format.isEmpty() ? QString(QChar(65 + i)) : format.arg(i);
        settings->setValue(name, list[i]);
    }
    settings->endGroup();
    settings->sync();
    if (settings->status() != QSettings::NoError)
        throw ERegistryError(QStringLiteral("Failed to set data for '%1'").arg(key));
}
