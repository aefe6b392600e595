#pragma once

// Points HOME, the XDG config folder and the password key file of the test process at a fresh
// temporary folder, and makes the export programs' descriptor current.

#include "core/system/ZavErozerAppConsts.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

class UserFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "TARNWICK_KEY_FILE"})
            m_saved.append({name, qgetenv(name)});
        qputenv("HOME", Path(QStringLiteral("home")).toUtf8());
        qputenv("XDG_CONFIG_HOME", Path(QStringLiteral("home/.config")).toUtf8());
        qunsetenv("TARNWICK_KEY_FILE");
        RegisterZavErozerAppConsts();
    }

    void TearDown() override
    {
        for (const auto &[name, value] : m_saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

    QString Path(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    QList<std::pair<const char *, QByteArray>> m_saved;
};
