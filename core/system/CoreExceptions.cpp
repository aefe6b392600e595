#include "core/system/CoreExceptions.h"

Exception::Exception(const QString &message)
    : m_message(message), m_utf8(message.toUtf8())
{
}

Exception::~Exception() = default;

void Exception::SetMessage(const QString &message)
{
    m_message = message;
    m_utf8 = message.toUtf8();
}
