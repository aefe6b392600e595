#pragma once

// Shorthand of the OOXML part writers: fixed Latin-1 names and values, the relationship
// namespaces, one part file with its declaration, and a relationship element.

#include "core/system/BaseAppConsts.h"
#include "core/writers/QuickFileStream.h"
#include "writers/office/package/QXMLWriter.h"

#include <QString>

namespace Office {

inline QString S(const char *text) { return QString::fromLatin1(text); }

inline QString OfficeRelNamespace()
{
    return S("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
}

inline QString PackageRelNamespace()
{
    return S("http://schemas.openxmlformats.org/package/2006/relationships");
}

/// The application a package names as its writer: this program, never another maker's.
inline QString PackageApplicationName()
{
    const QString title = GetAppTitle(GetAppConsts());
    return title.isEmpty() ? S("Tarnwick") : title;
}

/// One part file with its declaration (standalone); Close() reports a failed final write.
class TPartFile
{
public:
    explicit TPartFile(const QString &file) : m_stream(file, 65536), m_writer(&m_stream)
    {
        m_writer.WriteDeclaration(S("1.0"), S("UTF-8"), S("yes"));
    }
    TQXMLWriter &W() { return m_writer; }
    void Close() { m_stream.Close(); }

private:
    TQuickFileStream m_stream;
    TQXMLWriter m_writer;
};

inline void Relationship(TQXMLWriter &w, const QString &id, const QString &type,
                         const QString &target)
{
    w.WriteEmptyElement(S("Relationship"), {S("Id"), S("Type"), S("Target")},
                        {id, type, target});
}

} // namespace Office
