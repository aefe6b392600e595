#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

/// Base of every failure the system raises. Each layer derives its own named class
/// (EDataWriterError, EExportEngineError, ...) so that run boundaries can tell them apart;
/// the message is the user-facing text, already formatted.
class Exception : public std::exception
{
public:
    explicit Exception(const QString &message);
    ~Exception() override;

    const QString &Message() const { return m_message; }
    void SetMessage(const QString &message);
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

/// A silent abort: the run stops without an error message (the user or the engine asked).
class EAbort : public Exception
{
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

/// Declares a named exception class deriving from \a Base with the base's constructor.
#define TW_DECLARE_EXCEPTION(Name, Base)                                  \
    class Name : public Base                                              \
    {                                                                     \
    public:                                                               \
        using Base::Base;                                                 \
    };

/// Errors from the database layer keep the server's SQLSTATE and native code beside the text.
class EDatabaseError : public Exception
{
public:
    explicit EDatabaseError(const QString &message, const QString &sqlState = QString(),
                            int nativeError = 0)
        : Exception(message), m_sqlState(sqlState), m_nativeError(nativeError)
    {
    }
    const QString &SqlState() const { return m_sqlState; }
    int NativeError() const { return m_nativeError; }

private:
    QString m_sqlState;
    int m_nativeError = 0;
};
