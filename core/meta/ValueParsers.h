#pragma once

// Value parsers shared by every data set whose driver hands values over as text (the SQLite3
// ODBC driver for most types, libmariadb for all of them): the text of an integer, a
// floating-point number, an exact decimal or a date-time, as UTF-8 bytes, into the typed
// value. Each takes the bytes as they are and tries a fast form for the layouts drivers write,
// then the general (QString) form, so both give the same answer for every text; surrounding
// blanks are ignored. None of them raises: false means "not that kind of value", and the data
// set decides what to do (usually raise an error naming field, row and value).

#include <QDateTime>
#include <QString>

struct TBcd;
struct TTimeStamp;

/// The system's zero date: the date part of a time-only value.
QDate ZeroDate();

/// "-?digits" (any length the 64-bit range holds).
bool TextToInt64(const char *utf8, qsizetype size, qint64 &out);
/// A decimal number, with an optional exponent; rounded correctly.
bool TextToDouble(const char *utf8, qsizetype size, double &out);
/// An exact decimal: every digit kept; an exponent ("1.0e-05", as SQLite writes decimals it
/// keeps as floating point) moves the point, nothing rounded.
bool TextToBcd(const char *utf8, qsizetype size, TBcd &out);
/// "yyyy-mm-dd", "hh:mm[:ss[.f]]" or both separated by ' ' or 'T' (a time alone gets the
/// zero date), to the microsecond: fraction digits after the sixth are cut.
bool TextToTimeStamp(const char *utf8, qsizetype size, TTimeStamp &out);
/// The same as QDateTime (UTC), the fraction cut to milliseconds.
bool TextToDateTime(const char *utf8, qsizetype size, QDateTime &out);

/// "1.0e-05" written out as "0.00001": the digits moved by the exponent, nothing rounded;
/// trailing fraction zeros dropped. Empty when the text is no number with an exponent.
QString PlainDecimalFromExponent(const QString &text);
