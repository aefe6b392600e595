#pragma once

// Named texts: every user-visible sentence has a stable key beside its built-in English
// wording. The built-in lookup returns the default text; the key travels with every call so
// that a translation can be put behind it without touching the callers.
//
// FormatText is the system's standard format function: %s, %d, %u, %x, %f, %e, %g, %n and
// %%, each with optional "index:", "-" (left-justify), width and ".precision"; "*" takes a
// width or precision from the arguments. A specifier that does not fit its argument (or has
// none) is written unchanged: a faulty wording must not stop the work that shows it.

#include <QString>
#include <QVariantList>

/// The text to show for \a name; the default wording unless a translation is active.
QString GetNamedText(const QString &name, const QString &defaultText);

/// GetNamedText of the pair, formatted with \a args.
QString FormatNamedText(const QString &name, const QString &defaultFormat,
                        const QVariantList &args);

/// The standard format function on a format text.
QString FormatText(const QString &format, const QVariantList &args);
