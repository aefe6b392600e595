#pragma once

// The console program run inside a test's process, its lines kept instead of printed, so a
// test reads what a user would have seen.

#include "runners/ExportConsoleProgram.h"

#include <QString>

#include <mutex>

class TLineKeepingProgram : public TExportConsoleProgram
{
public:
    using TExportConsoleProgram::TExportConsoleProgram;
    QString Lines() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }

protected:
    void WriteLn(const QString &line) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines += line + u'\n';
    }

private:
    mutable std::mutex m_lock;
    QString m_lines;
};
