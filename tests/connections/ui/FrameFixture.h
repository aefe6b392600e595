#pragma once

// The connection-frame tests' settings store: a fresh XDG config folder per test and the root
// key the frames load from and save to, with a look at the INI file behind it.

#include "connections/ui/MyDBConnectFm.h"
#include "tests/support/TestOdbc.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class FrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    }
    void TearDown() override
    {
        if (m_saved.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_saved);
    }

    /// The INI file of the root key.
    QString SettingsFile() const { return m_dir.filePath(QStringLiteral("TwTests/Frames.ini")); }
    /// Every value name under a frame's key ("MySQLConnection/Hosts/A", ...).
    QStringList StoredNames() const
    {
        QSettings s(SettingsFile(), QSettings::IniFormat);
        return s.allKeys();
    }
    QString Stored(const QString &path) const
    {
        QSettings s(SettingsFile(), QSettings::IniFormat);
        return s.value(path).toString();
    }
    QByteArray StoredBytes() const
    {
        QFile f(SettingsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    const QString Root = QStringLiteral("\\Software\\TwTests\\Frames");

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

/// The test MariaDB server and its database, as the MySQL frame's settings.
inline void SetServer(TMyDBConnectFrame &frame, const testsupport::TestServer &server)
{
    frame.SetHost(QStringLiteral("127.0.0.1"));
    frame.SetPort(QString::number(server.Port));
    frame.SetLogin(server.User);
    frame.SetPassword(server.Password);
    frame.SetDatabaseName(server.Database);
}
